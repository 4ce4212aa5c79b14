/*
 * Asks about processes by id and hands freed heap memory back to the system where glibc is used.
 */
#include "platform/process.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace velk::platform {

std::uint64_t this_process_id() {
    return static_cast<std::uint64_t>(::getpid());
}

bool process_may_run(std::uint64_t pid) {
    // Ids that signal 0 cannot check are taken as possibly running.
    if (pid == 0 || pid > static_cast<std::uint64_t>(INT_MAX)) {
        return true;
    }
    // EPERM still means the process exists, so only ESRCH says it is gone.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

void release_free_memory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace velk::platform
