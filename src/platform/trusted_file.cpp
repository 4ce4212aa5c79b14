#include "platform/trusted_file.hpp"

namespace velk::platform {

std::optional<Distrust> distrust_of(const std::filesystem::path& path, TrustedPlace place,
                                    Result<PathAccess, std::string> access, bool secret) {
    if (!access) {
        return Distrust{path, place, {}, std::move(access).error()};
    }
    if (access->foreign_owner || access->writable_by_others ||
        (secret && access->readable_by_others)) {
        return Distrust{path, place, *access, {}};
    }
    return std::nullopt;
}

}  // namespace velk::platform
