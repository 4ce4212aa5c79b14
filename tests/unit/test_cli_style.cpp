/*
 * Checks the colour decision from environment variables and terminal state, the SGR sequences
 * Painter writes for each Look, and the styled leading words.
 */
#include <gtest/gtest.h>

#include "cli_test_env.hpp"

#include <map>
#include <string>

#include "cli/style.hpp"

namespace velk::cli {
namespace {

TEST(CliStyle, ColourDecisionFollowsTerminalAndSwitches) {
    struct Case {
        test::Variables env;
        bool terminal;
        bool expected;
    };
    // CLICOLOR_FORCE=1 turns colour on even with no terminal, a NO_COLOR value and TERM=dumb. A
    // value of 0 forces nothing. Otherwise a terminal is needed, and a non-empty NO_COLOR or
    // TERM=dumb turns colour off.
    const Case cases[] = {
        {{}, true, true},
        {{}, false, false},
        {{{"NO_COLOR", "1"}}, true, false},
        {{{"NO_COLOR", ""}}, true, true},  // only a non-empty NO_COLOR switches off
        {{{"TERM", "dumb"}}, true, false},
        {{{"TERM", "xterm-256color"}}, true, true},
        {{{"CLICOLOR_FORCE", "1"}}, false, true},
        {{{"CLICOLOR_FORCE", "0"}}, false, false},
        {{{"CLICOLOR_FORCE", "1"}, {"NO_COLOR", "1"}, {"TERM", "dumb"}}, false, true},
        {{{"CLICOLOR_FORCE", "0"}, {"NO_COLOR", "1"}}, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(colours_enabled(env_of(c.env), c.terminal), c.expected)
            << "terminal=" << c.terminal << " vars=" << c.env.size();
    }
}

// A disabled Painter returns the text unchanged. An enabled one puts the style codes (1 bold, 31
// red, 2 dim, 97 bright white) before the text and a reset after it, but nothing for a plain look.
TEST(CliStyle, PaintsSixteenColourCodesOnlyWhenEnabled) {
    const Look error_word = look::bold(fmt::terminal_color::red);
    EXPECT_EQ(Painter(false).paint("Error:", error_word), "Error:");
    const std::string painted = Painter(true).paint("Error:", error_word);
    EXPECT_NE(painted.find("\x1b[1m"), std::string::npos);
    EXPECT_NE(painted.find("\x1b[31m"), std::string::npos);  // 16-colour red, not 24-bit
    EXPECT_EQ(painted.find("38;2;"), std::string::npos);
    EXPECT_NE(painted.find("Error:\x1b[0m"), std::string::npos);
    EXPECT_NE(Painter(true).paint("x", look::dim()).find("\x1b[2m"), std::string::npos);
    EXPECT_NE(
        Painter(true).paint("x", look::fg(fmt::terminal_color::bright_white)).find("\x1b[97m"),
        std::string::npos);
    EXPECT_EQ(Painter(true).paint("plain", look::plain()), "plain");
}

TEST(CliStyle, LeadingWords) {
    // Bold comes before the colour code, and Warn is coloured without bold.
    EXPECT_EQ(error_word(Painter(false)), "Error:");
    EXPECT_EQ(error_word(Painter(true)), "\x1b[1m\x1b[31mError:\x1b[0m");
    EXPECT_EQ(warn_word(Painter(true)), "\x1b[33mWarn:\x1b[0m");
    EXPECT_EQ(timeout_word(Painter(true)), "\x1b[1m\x1b[33mTimeout:\x1b[0m");
    EXPECT_EQ(ok_word(Painter(true)), "\x1b[1m\x1b[32mOK:\x1b[0m");
}

}  // namespace
}  // namespace velk::cli
