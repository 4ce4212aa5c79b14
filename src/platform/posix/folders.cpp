/*
 * Finds the user's configuration, profile and cache folders from environment lookups, falling back
 * to the password database for the home folder, and creates folders open to their owner alone.
 * velk_cache_dir builds on user_profile_dir, so a set HOME wins over the database.
 */
#include "platform/folders.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/error_text.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

// The current user's home folder as the password database has it. getpwuid would hand back an
// entry that a call on another thread may overwrite.
std::optional<fs::path> home_in_password_database() {
    constexpr std::size_t k_largest_entry = std::size_t{1024} * 1024;
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // Starts at the system's suggested size, or 4096 when it gives none, and doubles on ERANGE
    // until 1 MiB: 4096, 8192, 16384 and on; at 1048576 the loop stops and the ERANGE left makes
    // the result empty.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < k_largest_entry) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0 || found == nullptr || entry.pw_dir == nullptr) {
        return std::nullopt;
    }
    return fs::path(entry.pw_dir);
}

}  // namespace

std::optional<fs::path> roaming_app_data_dir(const EnvLookup& env) {
    // Only a non-empty absolute value counts; otherwise HOME with ".config" is tried under the
    // same rule.
    if (auto xdg = env("XDG_CONFIG_HOME"); xdg && !xdg->empty() && fs::path(*xdg).is_absolute()) {
        return fs::path(*xdg);
    }
    if (auto home = env("HOME"); home && !home->empty() && fs::path(*home).is_absolute()) {
        return fs::path(*home) / ".config";
    }
    return std::nullopt;
}

std::optional<fs::path> user_profile_dir(const EnvLookup& env) {
    // A set HOME is taken even when relative; velk_cache_dir checks absoluteness itself.
    if (auto home = env("HOME"); home && !home->empty()) {
        return fs::path(*home);
    }
    return home_in_password_database();
}

std::optional<fs::path> velk_cache_dir(const EnvLookup& env) {
    if (auto xdg = env("XDG_CACHE_HOME"); xdg && fs::path(*xdg).is_absolute()) {
        return fs::path(*xdg) / "velk";
    }
    if (auto home = user_profile_dir(env); home && home->is_absolute()) {
        return *home / ".cache" / "velk";
    }
    return std::nullopt;
}

std::optional<fs::path> current_working_dir() {
    std::error_code error;
    fs::path dir = fs::current_path(error);
    if (error) {
        return std::nullopt;
    }
    return dir;
}

// Parents are made first, each with mode 0700. EEXIST counts as success, so a folder made
// elsewhere between the check and mkdir does no harm.
Result<void, std::string> create_private_dirs(const fs::path& dir) {
    std::error_code error;
    if (fs::is_directory(dir, error)) {
        return {};
    }
    // The root is its own parent, which ends the recursion.
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        if (auto parent = create_private_dirs(dir.parent_path()); !parent) {
            return parent;
        }
    }
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return Unexpected(error_text(errno));
    }
    return {};
}

}  // namespace velk::platform
