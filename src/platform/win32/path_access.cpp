#include "platform/path_access.hpp"

#include "platform/win32/ownership.hpp"

namespace velk::platform {

Result<PathAccess, std::string> path_access(const std::filesystem::path& path) {
    return win32::access_at(path);
}

}  // namespace velk::platform
