/*
 * Builds the words a user reads about a distrusted path and decides whether the configuration may
 * be written. config_write_refusal judges the folder, then the file, through write_distrust, which
 * reads platform::path_access and formats any finding with distrust_text.
 */
#include "core/config/folder_trust.hpp"

#include "core/text/utf8.hpp"
#include "platform/path_access.hpp"

namespace velk::core {

namespace {

std::string named(const platform::Distrust& distrust) {
    std::string path = path_text(distrust.path);
    // The folder itself is named as the configuration folder, a folder above by its path after
    // "the folder", and the file by its bare path.
    switch (distrust.place) {
        case platform::TrustedPlace::Folder:
            return "the configuration folder " + path;
        case platform::TrustedPlace::Above:
            return "the folder " + path;
        case platform::TrustedPlace::File:
            break;
    }
    return path;
}

// The distrust of `path` at `place` by its access; absent when it is the user's own.
std::optional<std::string> write_distrust(const std::filesystem::path& path,
                                          platform::TrustedPlace place, bool count_writable) {
    auto access = platform::path_access(path);
    if (!access) {
        // When the access cannot be read, its error becomes the unknown text, which distrust_text
        // reports as "cannot tell who may write".
        return distrust_text({path, place, {}, std::move(access).error()});
    }
    if (access->foreign_owner || (count_writable && access->writable_by_others)) {
        return distrust_text({path, place, *access, {}});
    }
    return std::nullopt;
}

}  // namespace

std::string distrust_text(const platform::Distrust& distrust) {
    if (!distrust.unknown.empty()) {
        return "cannot tell who may write " + named(distrust) + ": " + distrust.unknown;
    }
    const platform::PathAccess& access = distrust.access;
    const std::string fix = platform::privacy_fix(distrust.path, distrust.place, access);
    // The owner is checked before writability and readability, so a foreign-owned path that others
    // may also write is reported only as another user's.
    const char* what = access.foreign_owner        ? " belongs to another user; run: "
                       : access.writable_by_others ? " can be written by other users; run: "
                                                   : " can be read by other users; run: ";
    return named(distrust) + what + fix;
}

std::optional<std::string> config_write_refusal(const std::filesystem::path& dir,
                                                const std::filesystem::path& file) {
    if (auto folder = write_distrust(dir, platform::TrustedPlace::Folder, true)) {
        return folder;
    }
    return write_distrust(file, platform::TrustedPlace::File, false);
}

}  // namespace velk::core
