#pragma once

// Who may change a file.

#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace velk::platform {

// Whether users other than the current one could change what a path holds.
struct PathAccess {
    bool exists = false;
    // Owned by neither the current user nor the administrator (who can change anything anyway).
    bool foreign_owner = false;
    // Writable by users outside its owner and group; only-group-writable is not counted, since
    // a group of one's own (user-private groups) is common.
    bool writable_by_others = false;
};

// The access of `path`, a link followed to its target. A missing path is no failure (`exists`
// false); any other failure gives the operating system's error text.
Result<PathAccess, std::string> path_access(const std::filesystem::path& path);

}  // namespace velk::platform
