#include "platform/path_access.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_text.hpp"

namespace velk::platform {

Result<PathAccess, std::string> path_access(const std::filesystem::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return PathAccess{};
        }
        return Unexpected(error_text(errno));
    }
    PathAccess access;
    access.exists = true;
    access.foreign_owner = info.st_uid != geteuid() && info.st_uid != 0;
    access.writable_by_others = (info.st_mode & S_IWOTH) != 0;
    return access;
}

}  // namespace velk::platform
