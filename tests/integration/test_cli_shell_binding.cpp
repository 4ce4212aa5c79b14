// The installed key binding, driven the way a user drives it: velk installed as the README
// installs it, `init --apply` run, a fresh interactive shell on a tmux pseudo-terminal,
// "# VELK: ..." typed at the prompt, Ctrl+X Ctrl+A pressed, and the answer of a running velk-api
// read off the screen.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>

#include "cli_support.hpp"
#include "tmux.hpp"
#include "user_home.hpp"

namespace velk::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// True when each text appears on `screen`, each after the one before.
bool in_order(const std::string& screen, const std::vector<std::string>& texts) {
    std::size_t at = 0;
    for (const auto& text : texts) {
        at = screen.find(text, at);
        if (at == std::string::npos) {
            return false;
        }
        at += text.size();
    }
    return true;
}

// A user of one shell with velk installed in a prefix of their own and on PATH, the
// integration applied, and velk-api answering from its built-in table.
class ShellUser {
public:
    explicit ShellUser(const std::string& shell) : m_shell(shell) {
        const auto installed = run_process({"cmake", "--install", VELK_BUILD_DIR, "--prefix",
                                            (m_work.path() / "prefix").string()});
        EXPECT_EQ(installed.exit_status, 0) << installed.out << installed.err;
        const auto applied = run_process({bin() + "/velk", "init", shell, "--apply"}, env_map());
        EXPECT_NE(applied.out.find("OK:"), std::string::npos) << applied.out << applied.err;
        EXPECT_EQ(applied.err, "");
    }

    std::string bin() const { return (m_work.path() / "prefix" / "bin").string(); }
    const UserHome& user() const { return m_user; }

    // What the shell sees: its own home and configuration folder, velk on PATH, the server.
    Env env_map() const {
        return m_user.env({{"PATH", bin() + ":/usr/bin:/bin"},
                           {"TERM", "xterm-256color"},
                           {"LANG", "C.UTF-8"},
                           {"NO_COLOR", "1"},
                           {"VELK_API_ENDPOINT", m_api.endpoint()}});
    }

    // Starts `command` in the pane and waits for `ready` on the screen.
    void start(const std::vector<std::string>& command, const std::string& ready) {
        std::vector<std::string> session = {"new-session", "-d",   "-c",  m_user.home().string(),
                                            "-s",          "main", "-x",  "100",
                                            "-y",          "50",   "env", "-i"};
        for (const auto& [name, value] : env_map()) {
            session.push_back(name + "=" + value);
        }
        session.insert(session.end(), command.begin(), command.end());
        m_tmux.emplace(m_work.path());
        const auto started = m_tmux->run(session);
        ASSERT_EQ(started.exit_status, 0) << started.err;
        const std::string prompt = m_tmux->wait_for(ready);
        ASSERT_NE(prompt.find(ready), std::string::npos) << prompt;
    }

    // Types the line, presses the key and waits until `shown` follows the answer's last line.
    std::string ask(const std::string& line, const std::string& shown) {
        m_tmux->run({"send-keys", "-t", "main", "-l", line});
        m_tmux->run({"send-keys", "-t", "main", "C-x", "C-a"});
        return m_tmux->wait_until([&](const std::string& screen) {
            return in_order(screen, {"Riesgo: bajo", shown});
        });
    }

private:
    std::string m_shell;
    ApiServer m_api{ApiServer::Options{"[provider]\nactive = \"velk-cloud\"\n", std::nullopt, {}}};
    UserHome m_user;
    TempDir m_work;
    std::optional<Tmux> m_tmux;
};

struct ShellCase {
    std::string shell;
    std::string startup;               // written to the start-up file before init
    std::vector<std::string> command;  // the interactive shell as started in the pane
    std::string prompt;                // its prompt, as the screen shows it
};

void PrintTo(const ShellCase& c, std::ostream* out) {
    *out << c.shell;
}

class ShellBinding : public ::testing::TestWithParam<ShellCase> {};

// The question starts with a dash, and the whole answer stays on screen between the question
// and a prompt drawn whole below it (zsh's of three lines, as prompt themes draw).
TEST_P(ShellBinding, CtrlXCtrlAAsksTheTypedQuestion) {
    const ShellCase& c = GetParam();
    ShellUser user(c.shell);
    if (!c.startup.empty()) {
        std::ofstream(user.user().home() / ("." + c.shell + "rc"), std::ios::app) << c.startup;
    }
    user.start(c.command, c.prompt);
    const std::string question = "# VELK: -la uso de disco";
    const std::string screen = user.ask(question, c.prompt);
    EXPECT_TRUE(
        in_order(screen, {question, "Respuesta para: -la uso de disco", "df -h",
                          "Muestra uso de disco en formato legible.", "Riesgo: bajo", c.prompt}))
        << screen;
    EXPECT_EQ(screen.find("command not found"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("unexpected argument"), std::string::npos) << screen;
}

INSTANTIATE_TEST_SUITE_P(
    Shells, ShellBinding,
    ::testing::Values(
        ShellCase{"bash", "PS1='ready$ '\n", {"bash", "-i"}, "ready$ "},
        ShellCase{"zsh", "PS1=$'uno\\ndos\\nready$ '\n", {"zsh", "-i"}, "uno\ndos\nready$ "},
        ShellCase{"fish",
                  "",
                  {"fish", "-i", "-C", "function fish_prompt; echo -n 'ready> '; end"},
                  "ready> "}),
    [](const ::testing::TestParamInfo<ShellCase>& run) { return run.param.shell; });

// Typing in vi mode happens in the insert mode, where the key must work too.
TEST(ShellBindingFish, WorksInViInsertMode) {
    ShellUser user("fish");
    user.start(
        {"fish", "-i", "-C", "function fish_prompt; echo -n 'ready> '; end; fish_vi_key_bindings"},
        "[I] ready> ");
    const std::string screen = user.ask("# VELK: uso de disco", "[I] ready> ");
    EXPECT_TRUE(in_order(screen, {"# VELK: uso de disco", "df -h", "Riesgo: bajo", "[I] ready> "}))
        << screen;
}

// ssh runs commands through a bash that reads ~/.bashrc without line editing.
TEST(ShellBindingBash, ANonInteractiveShellBindsNothingAndSaysNothing) {
    ShellUser user("bash");
    const auto ran =
        run_process({"bash", "-c", "source ~/.bashrc && type -t velk_inline"}, user.env_map());
    EXPECT_EQ(ran.exit_status, 0);
    EXPECT_EQ(ran.out, "function\n");
    EXPECT_EQ(ran.err, "");
}
}  // namespace
}  // namespace velk::test
