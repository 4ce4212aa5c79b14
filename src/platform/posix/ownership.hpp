#pragma once

// Who besides its owner may change or read a file or folder: its mode, its group's members and
// its access list, judged by one set of rules for every caller.

#include <sys/stat.h>

#include <string>

#include "base/result.hpp"
#include "platform/path_access.hpp"

namespace velk::platform {

// How much a folder's mode for others counts.
enum class OthersWrite : bool {
    Counts,
    // Others may add entries but rename or remove only their own (the sticky bit): harmless in a
    // folder above the one that holds the file.
    StickyHarmless,
};

// The access of the object open as `fd` (O_PATH will do), whose status is `info`.
Result<PathAccess, std::string> access_of(int fd, const struct stat& info, OthersWrite others);

// The same for the object `path` names, a link followed.
Result<PathAccess, std::string> access_at(const char* path, const struct stat& info);

}  // namespace velk::platform
