#pragma once

// Who may change, or read, a file.

#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace velk::platform {

// Whether users other than the current one could change, or read, what a path holds.
struct PathAccess {
    bool exists = false;
    // Owned by neither the current user nor the administrator (who can change anything anyway).
    bool foreign_owner = false;
    // Writable by someone but its owner and the administrator: through its mode for others,
    // through its group when the group holds anyone but the owner, or through an entry of its
    // access list.
    bool writable_by_others = false;
    // Readable by someone else, by the same rules.
    bool readable_by_others = false;
    // What others may do they may through an access list, which a change of mode alone may not
    // end.
    bool by_access_list = false;
};

// The access of `path`, a link followed to its target. A missing path is no failure (`exists`
// false); any other failure gives the operating system's error text.
Result<PathAccess, std::string> path_access(const std::filesystem::path& path);

}  // namespace velk::platform
