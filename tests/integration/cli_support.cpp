#include "cli_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velk::test {

FakeApi::FakeApi(Reply reply) {
    answer_with(reply);
    m_server.fallback([current = m_current](const RecordedRequest&) {
        const std::lock_guard lock(current->mutex);
        return current->response;
    });
    m_server.start();
}

void FakeApi::answer_with(const Reply& reply) {
    FakeResponse response = FakeResponse::text(reply.status, reply.body, reply.content_type);
    if (reply.never_answer) {
        response.delivery = Delivery::NeverAnswer;
    }
    const std::lock_guard lock(m_current->mutex);
    m_current->response = std::move(response);
}

namespace {

std::vector<std::string> velk_argv(const std::vector<std::string>& args) {
    std::vector<std::string> argv{VELK_CLI_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// The null-terminated pointer list that exec-style calls take; `texts` must outlive it.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// The slave side of a new pseudo-terminal, opened; `master` receives the other side.
int open_terminal(int& master) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        throw std::runtime_error("run_velk_on_terminal: no pseudo-terminal");
    }
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    termios settings{};
    if (slave < 0 || tcgetattr(slave, &settings) != 0) {
        throw std::runtime_error("run_velk_on_terminal: cannot open the terminal");
    }
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(slave, TCSANOW, &settings);
    return slave;
}

}  // namespace

ProcessResult run_velk(const std::vector<std::string>& args, const std::string& endpoint, Env env,
                       const std::string& stdin_text) {
    env["VELK_API_ENDPOINT"] = endpoint;
    return run_process(velk_argv(args), env, stdin_text);
}

ProcessResult run_velk_on_terminal(const std::vector<std::string>& args,
                                   const std::string& endpoint, Env env) {
    env["VELK_API_ENDPOINT"] = endpoint;
    std::vector<std::string> entries;
    for (const auto& [name, value] : child_environment(env)) {
        entries.push_back(name + "=" + value);
    }
    std::vector<char*> envp = c_strings(entries);
    std::vector<std::string> argv = velk_argv(args);
    std::vector<char*> argp = c_strings(argv);

    const TempDir files;
    const std::string out_path = (files.path() / "stdout").string();
    int master = -1;
    const int slave = open_terminal(master);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    posix_spawn_file_actions_addclose(&actions, slave);
    posix_spawn_file_actions_addclose(&actions, master);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(slave);
    if (failed != 0) {
        close(master);
        throw std::runtime_error("run_velk_on_terminal: cannot start velk");
    }

    // The terminal reports the end (EIO) once velk, its only writer, has closed it.
    ProcessResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            result.timed_out = true;
            break;
        }
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        result.err.append(buffer, static_cast<std::size_t>(got));
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream out(out_path, std::ios::binary);
    std::ostringstream text;
    text << out.rdbuf();
    result.out = text.str();
    return result;
}

std::string ask_response_json(const std::string& summary, const std::string& command) {
    return R"({"answer_type":"command_suggestion","risk":"low","summary":")" + summary +
           R"(","commands":[{"command":")" + command +
           R"(","explanation":"Explicacion","requires_sudo":false,"requires_admin":false,"risk":"low"}],"warnings":[],"validation_steps":[],"rollback_steps":[]})";
}

std::vector<std::string> as_nobody_when_root(std::vector<std::string> argv) {
    if (::geteuid() == 0) {
        argv.insert(argv.begin(),
                    {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    }
    return argv;
}

bool holds_controls(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7F) {
            return true;
        }
    }
    return text.find("\xE2\x80\xAE") != std::string::npos ||
           text.find("\xC2\x9B") != std::string::npos;
}

}  // namespace velk::test
