// The spinner on a real terminal: kept off the screen of a job in the background, and drawn in
// frames that the terminal's character set can show.

#include <gtest/gtest.h>

#include "cli_support.hpp"
#include "support/eventually.hpp"
#include "tmux.hpp"

namespace velk::test {
namespace {

using namespace std::chrono_literals;

// `velk ask x > file &` in an interactive shell: its standard error is still the terminal, but
// the shell's prompt and the user's typing own it. Every byte the terminal gets is kept, since a
// spinner clears its line when it ends; the same question in the foreground shows that the
// spinner would be seen there.
TEST(CliSpinner, AJobInTheBackgroundDrawsNothing) {
    FakeApi silent({200, "", "application/json", true});
    TempDir dir;
    Tmux tmux(dir.path());
    ASSERT_EQ(
        tmux.run({"new-session", "-d", "-s", "main", "-x", "100", "-y", "30", "env", "PS1=listo$ ",
                  "TERM=xterm", "NO_COLOR=1", "VELK_TIMEOUT=2",
                  "VELK_API_ENDPOINT=" + silent.endpoint(), "bash", "--norc", "--noprofile", "-i"})
            .exit_status,
        0);
    ASSERT_NE(tmux.wait_for("listo$").find("listo$"), std::string::npos);
    const auto received = [&](const std::string& name) {
        tmux.run({"pipe-pane", "-t", "main", "-o", "cat > " + (dir.path() / name).string()});
    };
    // The copy lags behind the screen: it is whole once it holds the marker too.
    const auto whole = [&](const std::string& name, const std::string& marker) {
        EXPECT_TRUE(eventually(
            [&] { return read_file(dir.path() / name).find(marker) != std::string::npos; }));
        tmux.run({"pipe-pane", "-t", "main"});
        return read_file(dir.path() / name);
    };
    // The shell echoes what is typed; the sums show only once the commands ran.
    const std::string velk = std::string(VELK_CLI_BINARY) + " ask x > /dev/null";

    received("foreground");
    tmux.run({"send-keys", "-t", "main", "-l", velk + "; echo fin$((40+1))"});
    tmux.run({"send-keys", "-t", "main", "Enter"});
    ASSERT_NE(tmux.wait_for("fin41").find("fin41"), std::string::npos);
    const std::string foreground = whole("foreground", "fin41");
    EXPECT_NE(foreground.find("Pensando..."), std::string::npos) << foreground;

    received("background");
    tmux.run({"send-keys", "-t", "main", "-l", velk + " &"});
    tmux.run({"send-keys", "-t", "main", "Enter"});
    tmux.run({"send-keys", "-t", "main", "-l", "wait; echo fin$((40+2))"});
    tmux.run({"send-keys", "-t", "main", "Enter"});
    const std::string screen = tmux.wait_for("fin42");
    ASSERT_NE(screen.find("fin42"), std::string::npos) << screen;
    const std::string background = whole("background", "fin42");
    EXPECT_NE(background.find("Timeout:"), std::string::npos) << background;
    EXPECT_EQ(background.find("Pensando"), std::string::npos) << background;
}

// The Braille frames are UTF-8; under another character set the terminal would show their
// bytes as other characters, so the frames are ASCII there. Either way they turn.
TEST(CliSpinner, FramesFollowTheLocalesCharacterSet) {
    FakeApi silent({200, "", "application/json", true});
    const std::string start = "\r\x1b[2K";
    const struct {
        Env locale;
        std::vector<std::string> frames;
    } cases[] = {
        {{{"LANG", "C"}}, {"|", "/", "-"}},
        {{{"LANG", "es_ES.ISO-8859-1"}}, {"|", "/"}},
        {{{"LANG", "C.UTF-8"}, {"LC_ALL", "POSIX"}}, {"|", "/"}},
        {{{"LANG", ""}, {"LC_CTYPE", "es_ES.utf8"}}, {"\xe2\xa0\x8b", "\xe2\xa0\x99"}},
    };
    for (const auto& c : cases) {
        Env env = c.locale;
        env["TERM"] = "xterm";
        env["VELK_TIMEOUT"] = "1";
        const auto result = run_velk_on_terminal({"ask", "x"}, silent.endpoint(), env);
        for (const auto& frame : c.frames) {
            EXPECT_NE(result.err.find(start + frame + " Pensando..."), std::string::npos)
                << c.locale.begin()->second << " " << frame << "\n"
                << result.err;
        }
        const bool ascii = c.frames.front() == "|";
        EXPECT_EQ(result.err.find('\xe2') == std::string::npos, ascii) << result.err;
    }
}

}  // namespace
}  // namespace velk::test
