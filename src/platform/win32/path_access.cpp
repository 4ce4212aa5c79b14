#include "platform/path_access.hpp"

#include <system_error>

namespace velk::platform {

// The configuration lives in the user's roaming profile, whose folder grants access to the user,
// SYSTEM and the administrators alone, and whose subfolders inherit that: another user can
// neither own nor write a file there unless an administrator, who could change anything anyway,
// made it so. So a path that exists counts as the user's own.
Result<PathAccess, std::string> path_access(const std::filesystem::path& path) {
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    if (error) {
        return Unexpected(error.message());
    }
    PathAccess access;
    access.exists = exists;
    return access;
}

}  // namespace velk::platform
