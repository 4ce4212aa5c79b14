#include "platform/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/error_text.hpp"

namespace velk::platform {

namespace {

std::string signal_description(int number) {
    std::string text = "signal: " + std::to_string(number);
    if (const char* name = sigabbrev_np(number); name != nullptr) {
        text += std::string(" (SIG") + name + ")";
    }
    return text;
}

// Starts `program` with `args` and waits for it; the raw wait status, or the error number of a
// start that failed.
Result<int, int> spawn_and_wait(const std::string& program, const std::vector<std::string>& args,
                                const posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    // An empty name would be looked up as the current folder; no program has that name.
    const int started = program.empty() ? ENOENT
                                        : posix_spawnp(&pid, program.c_str(), actions, nullptr,
                                                       argv.data(), environ);
    if (started != 0) {
        return Unexpected(started);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return Unexpected(errno);
        }
    }
    return status;
}

}  // namespace

Result<ChildExit, std::string> run_on_terminal(const std::string& program,
                                               const std::vector<std::string>& args) {
    auto waited = spawn_and_wait(program, args, nullptr);
    if (!waited) {
        return Unexpected(error_text(waited.error()));
    }
    const int status = *waited;
    if (WIFSIGNALED(status)) {
        return ChildExit{false, signal_description(WTERMSIG(status))};
    }
    const int code = WEXITSTATUS(status);
    return ChildExit{code == 0, "exit code: " + std::to_string(code)};
}

std::optional<int> run_system_tool(const std::string& name,
                                   const std::vector<std::string>& arguments) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    auto waited = spawn_and_wait(name, arguments, &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (!waited || !WIFEXITED(*waited)) {
        return std::nullopt;
    }
    return WEXITSTATUS(*waited);
}

std::string editor_setting_hint() {
    return "export EDITOR=nano";
}

}  // namespace velk::platform
