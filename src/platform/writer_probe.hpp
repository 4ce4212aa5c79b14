#pragma once

// Whether another program is writing a file.

#include <filesystem>

namespace velk::platform {

// True when some process holds the regular file `path` open for writing (on Linux, when the
// kernel refuses a read lease on it); false when nobody does or the system cannot tell (a file
// of another owner, a file system without leases, a file that cannot be opened).
bool held_open_for_writing(const std::filesystem::path& path);

}  // namespace velk::platform
