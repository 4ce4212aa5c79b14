#pragma once

// Runs the real programs for integration tests: child processes with a small controlled
// environment, and a velk-api started on its own. Temporary folders and loopback ports come
// from the support library.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ports.hpp"
#include "support/temp_dir.hpp"

namespace velk::test {

using Env = std::map<std::string, std::string>;

// What every child starts with: PATH, LANG, NO_COLOR=1, TERM=dumb, and HOME and
// XDG_CONFIG_HOME inside a folder of this test process. Overrides replace or add entries.
Env child_environment(const Env& overrides = {});

struct ProcessResult {
    int exit_status = -1;  // the exit code, or 128 + signal number
    std::string out;
    std::string err;
    bool timed_out = false;
};

// Runs argv[0] with `env` (merged over child_environment) to completion, feeding `stdin_text`;
// kills it after `timeout`.
ProcessResult run_process(const std::vector<std::string>& argv, const Env& env = {},
                          const std::string& stdin_text = {},
                          std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A child that runs until stopped (or destroyed); its output goes to files it can read back.
class BackgroundProcess {
public:
    BackgroundProcess(const std::vector<std::string>& argv, const Env& env = {});
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    pid_t pid() const { return m_pid; }
    bool running();
    // Waits up to `timeout` for the child to end by itself; its exit status, if it did.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);
    // Ends the child (SIGTERM, then SIGKILL) and returns its exit status.
    int stop();
    std::string out() const;
    std::string err() const;

private:
    TempDir m_files;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// The real velk-api on a free loopback port, with its own configuration folder.
class ApiServer {
public:
    struct Options {
        std::optional<std::string> config_toml;       // written as velk/config.toml
        std::optional<std::string> credentials_toml;  // written as velk/credentials.toml
        Env env;                                      // extra variables (VELK_LOG, ...)
    };

    ApiServer();
    explicit ApiServer(Options options);
    // Started by `launcher`, words run before the program, which is their last argument
    // ({"prlimit", "--as=N", "--"}).
    ApiServer(Options options, const std::vector<std::string>& launcher);

    int port() const { return m_port; }
    std::string endpoint() const;              // "http://127.0.0.1:PORT"
    std::filesystem::path config_dir() const;  // the folder holding config.toml
    BackgroundProcess& process() { return *m_process; }

private:
    TempDir m_home;
    int m_port = 0;
    std::optional<BackgroundProcess> m_process;
};

}  // namespace velk::test
