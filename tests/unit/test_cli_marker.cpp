/*
 * Checks the question markers, which are lines such as "# VELK: q" put in a source file. It covers
 * how one line is recognised, how a text is scanned in file order and split into lines, and which
 * comment prefix, watchability, prompt and request a path gets. It also covers how rewrite_markers
 * answers each open marker. rewrite_markers calls a callback once per question in file order and
 * uses the MarkerOutcome it returns. That outcome is either an AskResponse, built here by
 * answer_with, or an Unexpected error string. The text is rewritten only where a marker was asked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/commands/watch_task.hpp"
#include "cli/markers/answer.hpp"
#include "cli/markers/marker.hpp"
#include "cli/markers/marker_scan.hpp"

namespace velk::cli {
namespace {

// A marker line starts with optional white space and then #, // or --. After the prefix comes at
// most one run of spaces, VELK in upper, lower or mixed case, at most one space, and a colon.
// Everything after the colon, trimmed, is the question, and it must not be empty.
TEST(CliMarker, WhichLinesAreMarkers) {
    // An empty expected value means the line is not a marker at all.
    struct Case {
        std::string line;
        std::optional<Marker> expected;
    };
    // Answered markers ("#>"), a doubled prefix, two spaces before the colon and a question
    // containing "> VELK" are all rejected. A marker after code on the same line and "VELKS" are
    // rejected too. Trailing spaces and a carriage return are trimmed off, and a second colon
    // stays in the question.
    const std::vector<Case> cases = {
        {"# VELK: q", Marker{"#", "q"}},
        {"#VELK:q", Marker{"#", "q"}},
        {"// velk : q", Marker{"//", "q"}},
        {"-- Velk: q", Marker{"--", "q"}},
        {"    # VELK:   how do I list files  \r", Marker{"#", "how do I list files"}},
        {"\u3000# VELK: q", Marker{"#", "q"}},  // ideographic space is white space too
        {"# VELK: a: b", Marker{"#", "a: b"}},
        {"# VELK:", std::nullopt},
        {"# VELK:    ", std::nullopt},
        {"## VELK: q", std::nullopt},
        {"# VELK - q", std::nullopt},
        {"# VELK  : q", std::nullopt},
        {"#> VELK: q", std::nullopt},
        {"# VELK: is a > VELK b", std::nullopt},
        {"x = 1  # VELK: q", std::nullopt},
        {"#VELKS: q", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // The line is streamed into the failure message so a failing case can be named.
        EXPECT_EQ(parse_marker_line(c.line), c.expected) << c.line;
    }
}

TEST(CliMarker, FindsAndCollectsQuestionsInFileOrder) {
    // Collects just the question strings, in the order scan_marker_text found them.
    const auto questions = [](std::string_view text) {
        std::vector<std::string> found;
        for (const FoundMarker& marker : scan_marker_text(text).markers) {
            found.push_back(marker.question);
        }
        return found;
    };
    // Answered and empty markers are skipped. A marker on a last line with no line end is still
    // found.
    EXPECT_EQ(questions("a\n# VELK: uno\r\n#> VELK: hecho\n-- VELK: dos"),
              (std::vector<std::string>{"uno", "dos"}));
    EXPECT_TRUE(questions("#> VELK: hecho\n# VELK:\n").empty());
    // Notepad starts UTF-8 files with a byte-order mark; it is no part of the first line.
    EXPECT_EQ(questions("\xEF\xBB\xBF# VELK: uno\n"), (std::vector<std::string>{"uno"}));
    // Only one leading byte-order mark is dropped. The second stays in the line, so the line no
    // longer starts with white space and a prefix.
    EXPECT_EQ(questions("\xEF\xBB\xBF\xEF\xBB\xBF# VELK: uno\n"), (std::vector<std::string>{}));
    // Lines split at each line feed. A carriage return is dropped only when it comes just before a
    // line feed, so the last "c\r" keeps it, and the empty line between two ends is kept.
    EXPECT_EQ(split_lines("a\r\nb\n\nc\r"), (std::vector<std::string_view>{"a", "b", "", "c\r"}));
    EXPECT_TRUE(split_lines("").empty());
    // Each entry pairs a line's text with the end it had. The last line, which has no end, gets an
    // empty end, and the third line is empty text with a "\r\n" end.
    const auto ended = split_lines_with_ends("a\r\nb\n\r\nc");
    ASSERT_EQ(ended.size(), 4u);
    const std::vector<std::string_view> ends = {ended[0].end, ended[1].end, ended[2].end,
                                                ended[3].end};
    EXPECT_EQ(ends, (std::vector<std::string_view>{"\r\n", "\n", "\r\n", ""}));
    EXPECT_EQ(ended[2].text, "");
}

// The prefix is chosen by the file name's extension, and case matters: "a.PY" gets "#" and is not
// watchable. A directory named like a source file ("dir.js/run") does not count. Names with no
// extension, or an empty one, fall back to "#". Some extensions, such as .html, .jsx and .log, get
// "#" but are not watchable.
TEST(CliMarker, PrefixesExtensionsAndPrompts) {
    struct Case {
        const char* path;
        std::string_view prefix;
        bool watchable;
    };
    const std::vector<Case> cases = {
        {"tool.py", "#", true},    {"app.js", "//", true},   {"Main.java", "//", true},
        {"q.sql", "--", true},     {"init.lua", "--", true}, {"x.swift", "//", true},
        {"Makefile", "#", true},   {"notes.", "#", true},    {".bashrc", "#", true},
        {"a.PY", "#", false},      {"a.html", "#", false},   {"a.jsx", "#", false},
        {"dir.js/run", "#", true}, {"x.log", "#", false},    {"deploy.ps1", "#", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(comment_prefix_for_path(c.path), c.prefix) << c.path;
        EXPECT_EQ(is_watchable_path(c.path), c.watchable) << c.path;
    }
    // The prompt is fixed text with the extension after "archivo ." and the question after
    // "Pregunta: ".
    EXPECT_EQ(watch_prompt("deploy.ps1", "q"),
              "Responde SOLO con codigo ejecutable, sin explicaciones, sin markdown. Contexto: "
              "archivo .ps1. Pregunta: q");
    // With no extension, the text reads "archivo ." followed at once by ". Pregunta", which gives
    // the double dot.
    EXPECT_NE(watch_prompt("run", "q").find("Contexto: archivo .. Pregunta: q"), std::string::npos);
}

// Builds a response with the given summary and one command per string. Each command gets the
// explanation "e", two false flags and Low risk. The strings are moved out of the by-value vector.
core::AskResponse answer_with(std::vector<std::string> commands, std::string summary = "s") {
    core::AskResponse answer;
    answer.summary = std::move(summary);
    for (std::string& command : commands) {
        answer.commands.push_back({std::move(command), "e", false, false, core::RiskLevel::Low});
    }
    return answer;
}

// The open marker becomes "<prefix>> VELK: <question>", using the prefix passed in rather than the
// one the marker had. Each answer line is written under it with the marker's indent. Commands
// split at real line feeds and at the escaped "\n", and an escaped "\t" becomes a tab. The summary
// is used only when there are no commands. On an error, the marker stays unchanged and a "VELK
// error" line is put above it.
TEST(CliMarker, RewriteInsertsAnswersUnderTheirQuestions) {
    struct Case {
        const char* name;
        std::string text;
        std::string_view prefix;
        MarkerOutcome outcome;
        // Answer lines take their marker's line end. A last marker with no end uses the end of the
        // line before it between answer lines and adds none after the last one. Escape, carriage
        // return and the code point shown are written out as visible escapes.
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"indented python", "x\n    # VELK: how do I list files\ny\n", "#", answer_with({"ls -la"}),
         "x\n    #> VELK: how do I list files\n    ls -la\ny\n"},
        {"javascript prefix whatever the marker used", "  # VELK: q", "//", answer_with({"ls"}),
         "  //> VELK: q\n  ls"},
        {"escaped and real line feeds, tabs, empty lines", "\t# VELK: q\n", "#",
         answer_with({"a\\nb", "c\n\nd\\te"}), "\t#> VELK: q\n\ta\n\tb\n\tc\n\t\n\td\te\n"},
        {"summary when there are no commands", "# VELK: q\n", "#", answer_with({}, "hola"),
         "#> VELK: q\nhola\n"},
        {"nothing but the answered line", "# VELK: q\n", "#", answer_with({}, ""), "#> VELK: q\n"},
        {"error above the unchanged marker", "  -- VELK: drop?  \n", "--",
         Unexpected(std::string("HTTP 503 Service Unavailable")),
         "  -- VELK error: HTTP 503 Service Unavailable\n  -- VELK: drop?  \n"},
        {"a CRLF file stays CRLF", "a\r\n# VELK: q\r\nb\r\n", "#", answer_with({"ls", "x\\ny"}),
         "a\r\n#> VELK: q\r\nls\r\nx\r\ny\r\nb\r\n"},
        {"mixed ends: each line keeps its own, answers take their marker's",
         "a\n# VELK: q\r\nb\n  # VELK: r\nc\r\n", "#", answer_with({"ls"}),
         "a\n#> VELK: q\r\nls\r\nb\n  #> VELK: r\n  ls\nc\r\n"},
        {"an error line ends like its marker", "a\n# VELK: q\r\n", "#",
         Unexpected(std::string("API: x")), "a\n# VELK error: API: x\r\n# VELK: q\r\n"},
        {"a last marker without a line end takes the end before it", "a\r\n# VELK: q", "#",
         answer_with({"ls", "pwd"}), "a\r\n#> VELK: q\r\nls\r\npwd"},
        {"a byte-order mark stays before the answered first line", "\xEF\xBB\xBF  # VELK: q\n", "#",
         answer_with({"ls"}), "\xEF\xBB\xBF  #> VELK: q\n  ls\n"},
        {"controls of the answer written visibly", "# VELK: q\n", "#",
         answer_with({"rm -rf ~ \x1b[2K\r\x1b[1Gls", "echo \xE2\x80\xAEok"}),
         "#> VELK: q\nrm -rf ~ \\x1b[2K\\x0d\\x1b[1Gls\necho \\u{202e}ok\n"},
    };
    for (const Case& c : cases) {
        // The callback ignores the question and returns the case's fixed outcome.
        const auto rewritten =
            rewrite_markers(c.text, c.prefix, [&](const std::string&) { return c.outcome; });
        // A false result means nothing was rewritten, so each case here must have an open marker.
        ASSERT_TRUE(rewritten) << c.name;
        EXPECT_EQ(*rewritten, c.expected) << c.name;
    }
}

// In this test the callback records each question, so the order and the number of calls can be
// checked.
TEST(CliMarker, RewriteAsksInOrderAndLeavesTextsWithoutMarkersAlone) {
    std::vector<std::string> asked;
    const auto rewritten =
        rewrite_markers("# VELK: uno\n# VELK: dos\n", "#", [&](const std::string& question) {
            asked.push_back(question);
            // The first question fails and the second is answered. The error line sits above the
            // untouched first marker.
            return asked.size() == 1 ? MarkerOutcome(Unexpected(std::string("API: caido")))
                                     : MarkerOutcome(answer_with({"ok"}));
        });
    EXPECT_EQ(asked, (std::vector<std::string>{"uno", "dos"}));
    EXPECT_EQ(rewritten, "# VELK error: API: caido\n# VELK: uno\n#> VELK: dos\nok\n");

    // This text holds only an answered marker and an empty one, so the callback must not run and
    // the result is false.
    const auto untouched = rewrite_markers("a\r\n#> VELK: q\r\n# VELK:\r\n", "#",
                                           [](const std::string&) -> MarkerOutcome {
                                               ADD_FAILURE() << "asked without a marker";
                                               return answer_with({});
                                           });
    EXPECT_FALSE(untouched);
}

// marker_request fixes platform linux, shell bash and mode safe. The dialect is powershell only
// for the exact extension ".ps1"; "run" and "x.PS1" get linux-shell.
TEST(CliMarker, RequestCarriesTheFixedContext) {
    const auto request = marker_request("prompt", "deploy.ps1");
    EXPECT_EQ(core::serialize_ask_request(request),
              R"({"message":"prompt","context":{"platform":"linux","shell":"bash",)"
              R"("command_dialect":"powershell"},"mode":"safe"})");
    EXPECT_EQ(marker_request("p", "run").context->command_dialect, "linux-shell");
    EXPECT_EQ(marker_request("p", "x.PS1").context->command_dialect, "linux-shell");
}

}  // namespace
}  // namespace velk::cli
