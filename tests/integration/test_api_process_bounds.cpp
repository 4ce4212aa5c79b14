// velk-api where its process meets its surroundings: a log reader that leaves, no thread to
// be had, configuration files that are pipes, devices or built to be deep, and log colours.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "api_requests.hpp"
#include "fake_providers.hpp"
#include "harness.hpp"
#include "support/temp_dir.hpp"
#include "tmux.hpp"

namespace velk::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts velk-api in unusual surroundings and checks that it keeps serving. The cases are: a
// stdout pipe whose reader goes away, a process limit that leaves no room for a worker thread, a
// configuration path that is a FIFO, /dev/zero or deeply nested TOML, and log output with and
// without a terminal. PipedServer spawns the binary itself so the test holds the read end of its
// stdout; the other tests use ApiServer. serves() is the common probe.
constexpr const char* k_builtin_config = "[provider]\nactive = \"velk-cloud\"\n";

// Points the custom provider at the given endpoint; no API key is set.
std::string custom_config(const std::string& endpoint) {
    return "[provider]\nactive = \"custom\"\n[providers.custom]\nendpoint = \"" + endpoint + "\"\n";
}

// Builds a dotted key of 50001 segments, "a.a.…a = 1", which is 100001 characters before " = 1",
// to nest tables very deep.
std::string deep_toml() {
    std::string text = "a";
    for (int i = 0; i < 50000; ++i) {
        text += ".a";
    }
    return text + " = 1\n";
}

// Gives true only when a reply came back and its status is 200. A failed connection, a timeout
// after 5 s or any other status gives false.
bool serves(int port, const std::string& path) {
    auto reply = TestHttpClient("127.0.0.1", port, 5s).get(path);
    return reply && reply->status == 200;
}

// velk-api with its standard output on a pipe this test reads and then closes.
class PipedServer {
public:
    // Writes the config under a temporary XDG_CONFIG_HOME, opens a pipe and spawns the binary with
    // stdout on the pipe's write end and stderr on /dev/null. Once the parent closes its own write
    // end, read() reaches end of file when the child exits.
    explicit PipedServer(const std::string& config) : m_port(free_port()) {
        m_home.write("config/velk/config.toml", config);
        int ends[2] = {-1, -1};
        EXPECT_EQ(::pipe(ends), 0);
        m_reader = ends[0];
        Env env = child_environment({{"VELK_LOG", "info"},
                                     {"VELK_API_HOST", "127.0.0.1"},
                                     {"VELK_API_PORT", std::to_string(m_port)},
                                     {"XDG_CONFIG_HOME", (m_home.path() / "config").string()}});
        std::vector<std::string> entries;
        for (const auto& [name, value] : env) {
            entries.push_back(name + "=" + value);
        }
        // envp points into the buffers of entries, so entries must outlive the posix_spawn call.
        std::vector<char*> envp;
        for (auto& entry : entries) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string program = VELK_API_BINARY;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        // The child drops its copy of the read end, so close_reader leaves the pipe with no reader
        // at all.
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        EXPECT_EQ(posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
    }

    // The reader is closed first. The child is killed and reaped only if waitpid with WNOHANG
    // returns 0, which means it is still running.
    ~PipedServer() {
        close_reader();
        if (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    PipedServer(const PipedServer&) = delete;
    PipedServer& operator=(const PipedServer&) = delete;

    int port() const { return m_port; }

    // Reads until the log holds `text`.
    bool read_until(const std::string& text) {
        std::string seen;
        char buffer[4096];
        while (seen.find(text) == std::string::npos) {
            // read blocks with no time limit. It returns 0 once no writer is left and -1 on error,
            // and both end the wait with false.
            const ssize_t got = ::read(m_reader, buffer, sizeof buffer);
            if (got <= 0) {
                return false;
            }
            seen.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    void close_reader() {
        if (m_reader >= 0) {
            ::close(m_reader);
            m_reader = -1;
        }
    }

    // The exit status if the process has ended (128 + signal for a signal).
    std::optional<int> ended() {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid) {
            return std::nullopt;
        }
        m_pid = -1;
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }

private:
    TempDir m_home;
    int m_port;
    int m_reader = -1;
    pid_t m_pid = -1;
};

TEST(ApiProcessBounds, ALogReaderThatLeavesDoesNotEndTheServer) {
    // A provider that closes every connection at once makes the question fail, so the server
    // writes a warning into the pipe after its reader has gone.
    FaultListener unreachable(RawBehaviour::CloseAtOnce);
    PipedServer api(custom_config(unreachable.base_url()));
    ASSERT_TRUE(api.read_until("listening on"));
    api.close_reader();
    // The warning of the failed call is written into the broken pipe.
    auto client = TestHttpClient("127.0.0.1", api.port(), 20s);
    const auto reply = client.post("/v1/ask", question_json("hola"), "application/json");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_NE(reply->body.find("Provider error: "), std::string::npos) << reply->body;
    EXPECT_TRUE(serves(api.port(), "/health"));
    // If writing into the broken pipe had ended the process, ended() would return its status here.
    EXPECT_EQ(api.ended(), std::nullopt);
}

// Run as a user with no other process, with room for the threads velk-api starts with and no
// more, the first worker thread cannot be had.
TEST(ApiProcessBounds, AQuestionNoWorkerCanTakeIsAnsweredAtOnce) {
    if (::getuid() != 0 || !fs::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "needs root and setpriv to run velk-api as another user";
    }
    FakeProvider slow({{200, "{}", "application/json", 1s}});
    // The thread budget is 1 + max(1, hardware threads), so 8 hardware threads give --nproc=9.
    const unsigned threads = 1 + std::max(1u, std::thread::hardware_concurrency());
    ApiServer api(api_options(custom_config(slow.base_url())),
                  {"prlimit", "--nproc=" + std::to_string(threads), "--", "/usr/bin/setpriv",
                   "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    // The other user reads the configuration too.
    for (fs::path dir = api.config_dir(); dir != fs::temp_directory_path();
         dir = dir.parent_path()) {
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    }
    fs::permissions(api.config_dir() / "config.toml", fs::perms::others_read,
                    fs::perm_options::add);

    auto client = TestHttpClient("127.0.0.1", api.port(), 20s);
    const auto reply = client.post("/v1/ask", question_json("hola"), "application/json");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_NE(reply->body.find("Provider error: no worker thread could be started: "),
              std::string::npos)
        << reply->body;
    // The slow provider is never called: the refusal comes before any provider request.
    EXPECT_EQ(slow.request_count(), 0u);
    EXPECT_TRUE(wait_for_output(api, "ERROR velk_api: no worker thread could be started: "))
        << api.process().out();
    EXPECT_TRUE(serves(api.port(), "/health"));
}

TEST(ApiProcessBounds, ConfigurationFilesThatCannotBeReadLeaveTheServerServing) {
    ApiServer api(api_options(k_builtin_config));
    const fs::path config = api.config_dir() / "config.toml";
    fs::remove(config);
    // A FIFO with no writer would block any reader that opens it.
    ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0);
    // More requests than the server has network threads: none of them may block one.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(serves(api.port(), "/v1/status")) << "request " << i;
    }
    fs::remove(config);
    // /dev/zero is a file that never ends.
    fs::create_symlink("/dev/zero", config);
    EXPECT_TRUE(serves(api.port(), "/v1/status"));

    fs::remove(config);
    std::ofstream(config) << deep_toml();
    // Both the config and the credentials file get the deep key; credentials put it under [auth].
    std::ofstream(api.config_dir() / "credentials.toml") << "[auth]\n" << deep_toml();
    EXPECT_TRUE(serves(api.port(), "/v1/status"));
    EXPECT_TRUE(serves(api.port(), "/health"));
    EXPECT_TRUE(api.process().running());
}

// Colours are for a terminal: a log kept in a file or read by a program holds no escape codes.
TEST(ApiProcessBounds, TheLogIsColouredOnlyOnATerminalUnlessNoColorHoldsText) {
    // Under ApiServer the output is no terminal, so there may be no escape code whether NO_COLOR
    // is empty or "1".
    for (const char* no_color : {"", "1"}) {
        ApiServer api(
            api_options(k_builtin_config, {{"VELK_LOG", "info"}, {"NO_COLOR", no_color}}));
        ASSERT_TRUE(wait_for_output(api, "listening on"));
        EXPECT_EQ(api.process().out().find("\x1b["), std::string::npos)
            << "NO_COLOR=" << no_color << ": " << api.process().out();
    }
    const struct {
        const char* no_color;
        bool coloured;
    } cases[] = {{"", true}, {"1", false}};
    // Under tmux the server writes to a terminal, and capture-pane -e keeps escape codes. An empty
    // NO_COLOR still colours; "1" turns colour off.
    for (const auto& c : cases) {
        TempDir dir;
        Tmux tmux(dir.path());
        const std::string port = std::to_string(free_port());
        ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "main", "-x", "150", "-y", "20", "env",
                            "VELK_LOG=info", "VELK_API_HOST=127.0.0.1", "VELK_API_PORT=" + port,
                            std::string("NO_COLOR=") + c.no_color,
                            "XDG_CONFIG_HOME=" + dir.path().string(), VELK_API_BINARY})
                      .exit_status,
                  0);
        ASSERT_NE(tmux.wait_for("listening on").find("listening on"), std::string::npos);
        const std::string shown = tmux.run({"capture-pane", "-p", "-e", "-t", "main"}).out;
        EXPECT_EQ(shown.find("\x1b[") != std::string::npos, c.coloured)
            << "NO_COLOR=" << c.no_color << ": " << shown;
    }
}

}  // namespace
}  // namespace velk::test
