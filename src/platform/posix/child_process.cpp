#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.hpp"

extern char** environ;

namespace velk::platform {

namespace {

std::string signal_description(int number) {
    std::string text = "signal: " + std::to_string(number);
    if (const char* name = sigabbrev_np(number); name != nullptr) {
        text += std::string(" (SIG") + name + ")";
    }
    return text;
}

}  // namespace

Result<ChildExit, std::string> run_on_terminal(const std::string& program,
                                               const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    // An empty name would be looked up as the current folder; no program has that name.
    const int started = program.empty() ? ENOENT
                                        : posix_spawnp(&pid, program.c_str(), nullptr, nullptr,
                                                       argv.data(), environ);
    if (started != 0) {
        return Unexpected(error_text(started));
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return Unexpected(error_text(errno));
        }
    }
    if (WIFSIGNALED(status)) {
        return ChildExit{false, signal_description(WTERMSIG(status))};
    }
    const int code = WEXITSTATUS(status);
    return ChildExit{code == 0, "exit code: " + std::to_string(code)};
}

}  // namespace velk::platform
