// The installed key binding, driven the way a user drives it: an interactive shell on a tmux
// pseudo-terminal, "# VELK: ..." typed at the prompt, Ctrl+X Ctrl+A pressed, and the answer of a
// running velk-api read off the screen.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "cli_support.hpp"
#include "tmux.hpp"
#include "user_home.hpp"

namespace velk::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ShellCase {
    std::string shell;
    std::vector<std::string> command;  // the interactive shell as started in the pane
    std::string ready;                 // a text its prompt shows once the start-up file ran
};

void PrintTo(const ShellCase& c, std::ostream* out) {
    *out << c.shell;
}

class ShellBinding : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellBinding, CtrlXCtrlAAsksTheTypedQuestion) {
    const ShellCase& c = GetParam();
    ApiServer api(ApiServer::Options{"[provider]\nactive = \"velk-cloud\"\n", std::nullopt, {}});
    UserHome user;
    TempDir work;
    fs::create_directories(work.path() / "bin");
    fs::create_symlink(VELK_CLI_BINARY, work.path() / "bin" / "velk");
    fs::create_directories(user.home());
    // An existing start-up file of the user's own, which the snippet is appended to.
    if (c.shell == "bash") {
        std::ofstream(user.home() / ".bashrc") << "PS1='ready$ '\n";
    } else if (c.shell == "zsh") {
        std::ofstream(user.home() / ".zshrc") << "PS1='ready$ '\n";
    } else {
        fs::create_directories(user.home() / ".config" / "fish" / "conf.d");
    }
    const std::string path = (work.path() / "bin").string() + ":/usr/bin:/bin";
    const auto installed = run_velk({"init", c.shell, "--apply"}, api.endpoint(), user.env());
    ASSERT_NE(installed.out.find("OK:"), std::string::npos) << installed.out << installed.err;

    // The shell sees a plain user: its own home, velk on PATH, the server's address.
    std::vector<std::string> session = {"new-session",
                                        "-d",
                                        "-c",
                                        user.home().string(),
                                        "-s",
                                        "main",
                                        "-x",
                                        "160",
                                        "-y",
                                        "50",
                                        "env",
                                        "-i",
                                        "HOME=" + user.home().string(),
                                        "PATH=" + path,
                                        "TERM=xterm-256color",
                                        "LANG=C.UTF-8",
                                        "NO_COLOR=1",
                                        "VELK_API_ENDPOINT=" + api.endpoint()};
    session.insert(session.end(), c.command.begin(), c.command.end());
    Tmux tmux(work.path());
    const auto started = tmux.run(session);
    ASSERT_EQ(started.exit_status, 0) << started.err;
    const std::string prompt = tmux.wait_for(c.ready);
    ASSERT_NE(prompt.find(c.ready), std::string::npos) << prompt;

    tmux.run({"send-keys", "-t", "main", "-l", "# VELK: uso de disco"});
    tmux.run({"send-keys", "-t", "main", "C-x", "C-a"});
    const std::string answered = tmux.wait_for("Muestra uso de disco en formato legible.");
    EXPECT_NE(answered.find("df -h"), std::string::npos) << answered;
    EXPECT_NE(answered.find("Muestra uso de disco en formato legible."), std::string::npos)
        << answered;
    EXPECT_EQ(answered.find("command not found"), std::string::npos) << answered;
    EXPECT_EQ(answered.find("Asegurate de que la API este corriendo"), std::string::npos)
        << answered;
}

INSTANTIATE_TEST_SUITE_P(
    Shells, ShellBinding,
    ::testing::Values(ShellCase{"bash", {"bash", "-i"}, "ready$ "},
                      ShellCase{"zsh", {"zsh", "-i"}, "ready$ "},
                      ShellCase{
                          "fish",
                          {"fish", "-i", "-C", "function fish_prompt; echo -n 'ready> '; end"},
                          "ready> "}),
    [](const ::testing::TestParamInfo<ShellCase>& run) { return run.param.shell; });

}  // namespace
}  // namespace velk::test
