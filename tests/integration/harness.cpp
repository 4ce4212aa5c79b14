#include "harness.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/eventually.hpp"

extern char** environ;

namespace velk::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int status_code(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// Starts argv with the merged environment; standard streams go to the given files.
pid_t spawn(const std::vector<std::string>& argv, const Env& overrides, const fs::path& in,
            const fs::path& out, const fs::path& err) {
    std::vector<std::string> entries;
    for (const auto& [name, value] : child_environment(overrides)) {
        entries.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args(argv);
    std::vector<char*> argp;
    for (auto& arg : args) {
        argp.push_back(arg.data());
    }
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        throw std::runtime_error("cannot start " + argv.at(0));
    }
    return pid;
}

std::optional<int> wait_for(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return status_code(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(2ms);
    }
}

const fs::path& shared_home() {
    static const TempDir home;
    return home.path();
}

}  // namespace

Env child_environment(const Env& overrides) {
    Env env{
        {"PATH", std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin"},
        {"LANG", "C.UTF-8"},
        {"NO_COLOR", "1"},
        {"TERM", "dumb"},
        {"HOME", (shared_home() / "home").string()},
        {"XDG_CONFIG_HOME", (shared_home() / "config").string()},
    };
    // The sanitizers' settings of the test run reach the programs it starts, so that a finding
    // there (a data race among them, which ThreadSanitizer only reports by default) ends the
    // program as it would end the test.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            env[name] = value;
        }
    }
    for (const auto& [name, value] : overrides) {
        env[name] = value;
    }
    return env;
}

ProcessResult run_process(const std::vector<std::string>& argv, const Env& env,
                          const std::string& stdin_text, std::chrono::milliseconds timeout) {
    const TempDir files;
    const fs::path in = files.write("stdin", stdin_text);
    const pid_t pid = spawn(argv, env, in, files.path() / "stdout", files.path() / "stderr");
    ProcessResult result;
    if (auto status = wait_for(pid, timeout)) {
        result.exit_status = *status;
    } else {
        kill(pid, SIGKILL);
        result.exit_status = wait_for(pid, 5s).value_or(-1);
        result.timed_out = true;
    }
    result.out = read_file(files.path() / "stdout");
    result.err = read_file(files.path() / "stderr");
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const Env& env) {
    const fs::path in = m_files.write("stdin", "");
    m_pid = spawn(argv, env, in, m_files.path() / "stdout", m_files.path() / "stderr");
}

BackgroundProcess::~BackgroundProcess() {
    stop();
}

bool BackgroundProcess::running() {
    if (!m_status) {
        m_status = wait_for(m_pid, 0ms);
    }
    return !m_status.has_value();
}

std::optional<int> BackgroundProcess::wait_exit(std::chrono::milliseconds timeout) {
    if (!m_status) {
        m_status = wait_for(m_pid, timeout);
    }
    return m_status;
}

int BackgroundProcess::stop() {
    if (running()) {
        kill(m_pid, SIGTERM);
        m_status = wait_for(m_pid, 2s);
        if (!m_status) {
            kill(m_pid, SIGKILL);
            m_status = wait_for(m_pid, 5s);
        }
    }
    return m_status.value_or(-1);
}

std::string BackgroundProcess::out() const {
    return read_file(m_files.path() / "stdout");
}
std::string BackgroundProcess::err() const {
    return read_file(m_files.path() / "stderr");
}

ApiServer::ApiServer() : ApiServer(Options{}) {}

ApiServer::ApiServer(Options options) : ApiServer(std::move(options), {}) {}

ApiServer::ApiServer(Options options, const std::vector<std::string>& launcher) {
    if (options.config_toml) {
        m_home.write("config/velk/config.toml", *options.config_toml);
    }
    if (options.credentials_toml) {
        // Owner-only, as login writes it: a token others may read is not trusted.
        fs::permissions(m_home.write("config/velk/credentials.toml", *options.credentials_toml),
                        fs::perms::owner_read | fs::perms::owner_write);
    }
    // A port can be taken between our probe and the server's bind: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = free_port();
        Env env = options.env;
        env["VELK_API_HOST"] = "127.0.0.1";
        env["VELK_API_PORT"] = std::to_string(m_port);
        env["HOME"] = (m_home.path() / "home").string();
        env["XDG_CONFIG_HOME"] = (m_home.path() / "config").string();
        std::vector<std::string> argv = launcher;
        argv.emplace_back(VELK_API_BINARY);
        m_process.emplace(argv, env);
        const auto deadline = std::chrono::steady_clock::now() + k_patience;
        while (std::chrono::steady_clock::now() < deadline && m_process->running()) {
            if (wait_for_port(m_port, 20ms)) {
                return;
            }
        }
        m_process->stop();
    }
    throw std::runtime_error("velk-api did not start: " + m_process->err());
}

std::string ApiServer::endpoint() const {
    return loopback_url(m_port);
}

fs::path ApiServer::config_dir() const {
    return m_home.path() / "config" / "velk";
}

}  // namespace velk::test
