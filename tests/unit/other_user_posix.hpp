#pragma once

// Work done as another, unprivileged user, for the rules that depend on who owns a file.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace velk::test {

inline constexpr uid_t k_nobody = 65534;

// Runs `work` in a child process as an unprivileged user (nobody where this runs as the
// superuser, whom folder permissions do not bind) and returns what it returned.
inline bool run_unprivileged(const std::function<bool()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool dropped =
            ::geteuid() != 0 || (::setgid(k_nobody) == 0 && ::setuid(k_nobody) == 0);
        ::_exit(dropped && work() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace velk::test
