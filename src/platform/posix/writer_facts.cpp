// The facts of this system that the names and places of a writer's files depend on.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/safety_copy.hpp"

namespace velk::platform::detail {

namespace fs = std::filesystem;

std::uint64_t this_process_id() {
    return static_cast<std::uint64_t>(::getpid());
}

bool process_may_run(std::uint64_t pid) {
    if (pid == 0 || pid > static_cast<std::uint64_t>(INT_MAX)) {
        return true;
    }
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::size_t name_max_in(const fs::path& folder) {
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

std::optional<fs::path> velk_cache_dir() {
    const EnvLookup env = process_environment();
    if (auto xdg = env("XDG_CACHE_HOME"); xdg && fs::path(*xdg).is_absolute()) {
        return fs::path(*xdg) / "velk";
    }
    if (auto home = user_profile_dir(env); home && home->is_absolute()) {
        return *home / ".cache" / "velk";
    }
    return std::nullopt;
}

}  // namespace velk::platform::detail
