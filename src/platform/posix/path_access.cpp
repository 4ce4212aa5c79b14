/*
 * Reports who besides the owner may reach a path, links followed; a missing path, or one passing
 * through a non-folder, gives a default PathAccess, not an error.
 */
#include "platform/path_access.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "platform/error_text.hpp"
#include "platform/posix/ownership.hpp"

namespace velk::platform {

Result<PathAccess, std::string> path_access(const std::filesystem::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return PathAccess{};
        }
        return Unexpected(error_text(errno));
    }
    return access_at(path.c_str(), info);
}

}  // namespace velk::platform
