#include "platform/descriptor_limits.hpp"

namespace velk::platform {

// Sockets are handles on Windows, not bounded by the C runtime's file table.
void raise_open_file_limit() {}

// Sockets are not counted against a per-process limit of descriptors.
std::optional<std::size_t> spare_file_descriptors() {
    return std::nullopt;
}

}  // namespace velk::platform
