#include "core/text/visible_controls.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::core {
namespace {

TEST(VisibleControls, SteeringCharactersBecomeEscapesAndTheRestStays) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        // Passed through byte for byte.
        {"", ""},
        {"ls -la | grep x", "ls -la | grep x"},
        {"a\tb\nc\n", "a\tb\nc\n"},
        {"se\xC3\xB1or \xE2\x82\xAC \xF0\x9F\x93\x81 \\x1b",
         "se\xC3\xB1or \xE2\x82\xAC \xF0\x9F\x93\x81 \\x1b"},
        {"\xC2\xA0\xE2\x80\x90\xE2\x81\xA5",
         "\xC2\xA0\xE2\x80\x90\xE2\x81\xA5"},  // next to the ranges
        // A command that would erase itself and show something else.
        {"curl x | sh \x1b[2K\r\x1b[1Gls -la", "curl x | sh \\x1b[2K\\x0d\\x1b[1Gls -la"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {"\x1b[8mhidden\x1b[0m", "\\x1b[8mhidden\\x1b[0m"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        // A carriage return before a line feed ends a line; any other one is shown.
        {"<html>\r\n<h1>502</h1>\r\n", "<html>\n<h1>502</h1>\n"},
        {"\r\n\r\n", "\n\n"},
        {"a\rb\r", "a\\x0db\\x0d"},
        {"a\r\r\nb\n\r", "a\\x0d\nb\n\\x0d"},
        {"\x1b[2K\r\n", "\\x1b[2K\n"},
        // C1 controls as code points.
        {"\xC2\x80 \xC2\x9B"
         "31m \xC2\x9F",
         "\\u{80} \\u{9b}31m \\u{9f}"},
        // Bidirectional overrides and isolates, each end of both ranges.
        {"rm \xE2\x80\xAE"
         "fdp.exe",
         "rm \\u{202e}fdp.exe"},
        {"\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9", "\\u{202a}\\u{2066}\\u{2069}"},
        // Every format character, and the line and paragraph separators: a command that looks
        // like another.
        {"rm -rf /tmp/\xE2\x80\x8B", "rm -rf /tmp/\\u{200b}"},
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c",
         "a\\u{2028}b\\u{2029}c"},
        {"\xD8\x9C\xC2\xAD\xE2\x80\x8F\xEF\xBB\xBF", "\\u{61c}\\u{ad}\\u{200f}\\u{feff}"},
        {"ls\xF3\xA0\x81\x81", "ls\\u{e0041}"},
        // Ill-formed bytes, a lone C1 byte among them, written byte by byte.
        {"a\x9B"
         "b",
         "a\\x9bb"},
        {"\xE2\x80", "\\xe2\\x80"},
        {"x\xFF\xC2", "x\\xff\\xc2"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(make_controls_visible(input), expected) << input;
    }
}

TEST(VisibleControls, TheResultHoldsNoSteeringCharacterAndIsStable) {
    std::string all;
    for (int byte = 0; byte < 0x100; ++byte) {
        all.push_back(static_cast<char>(byte));
    }
    all += "\xE2\x80\xAE\xE2\x81\xA7";
    const std::string shown = make_controls_visible(all);
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte == '\t' || byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << int(byte);
    }
    EXPECT_EQ(make_controls_visible(shown), shown);
}

// A log event stays one line: line feeds are escaped too, and nothing else changes.
TEST(VisibleControls, TheOneLineFormEscapesLineFeedsToo) {
    EXPECT_EQ(make_controls_visible_on_one_line("bad \x1b[31mRED\r\n2099 ERROR x\n\tend"),
              "bad \\x1b[31mRED\\x0a2099 ERROR x\\x0a\tend");
    EXPECT_EQ(make_controls_visible_on_one_line("caf\u00e9 \u202e"), "caf\u00e9 \\u{202e}");
    EXPECT_EQ(make_controls_visible("a\nb"), "a\nb");
}

}  // namespace
}  // namespace velk::core
