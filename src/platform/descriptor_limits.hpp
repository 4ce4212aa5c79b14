#pragma once

// How many files and sockets the process may hold open.

#include <cstddef>
#include <optional>

namespace velk::platform {

// Raises the soft limit of open files to the hard limit, so that a server can hold as many
// connections as the system lets it; does nothing where there is no such limit.
void raise_open_file_limit();

// How many more files and sockets the process may open now: its limit less those it has open;
// nothing where no such limit applies.
std::optional<std::size_t> spare_file_descriptors();

}  // namespace velk::platform
