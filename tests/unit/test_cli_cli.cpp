/*
 * Tests parse_command_line, which turns an argument vector into either a Cli record holding one
 * Commands alternative or a ParseExit with an exit status and text for stdout and stderr. Refusals
 * end with status 2 and write only to stderr: an error line, then any tip, the usage line and a
 * pointer to help. Help and version requests end with status 0 and write only to stdout. The parse
 * helper prepends a program path, and error_line keeps the first line of a refusal.
 */
#include "cli/cli.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::cli {
namespace {

// Prepends an argv[0] whose file name shows up in usage lines, as the last test checks.
Result<Cli, ParseExit> parse(std::vector<std::string> words) {
    words.insert(words.begin(), "/usr/local/bin/velk");
    return parse_command_line(words);
}

// The first line of a refusal report.
std::string error_line(const ParseExit& exit) {
    // Without a newline, find returns npos and substr keeps the whole text.
    return exit.err.substr(0, exit.err.find('\n'));
}

using C = Commands;

// One accepted command line and the record it must produce.
struct ParseCase {
    std::vector<std::string> words;
    Commands expected;
};

// Options may come before or after positionals, and take their value as the next word, after '=',
// or attached to a short flag. After '--', dash words are positionals. A lone '-' is a value, and
// text after the first '=' belongs to the value, as in a=b.
TEST(ParseCli, CommandLinesBecomeTheirRecords) {
    const std::vector<ParseCase> cases = {
        {{"ask", "como veo los puertos"}, {C::Ask{"como veo los puertos", false, std::nullopt}}},
        {{"ask", "-o", "out.sh", "--raw", "x"}, {C::Ask{"x", true, "out.sh"}}},
        {{"ask", "x", "--output=out.sh"}, {C::Ask{"x", false, "out.sh"}}},
        {{"ask", "-o=out.sh", "x"}, {C::Ask{"x", false, "out.sh"}}},
        {{"ask", "-oout.sh", "x"}, {C::Ask{"x", false, "out.sh"}}},
        {{"ask", "-o", "-", "x"}, {C::Ask{"x", false, "-"}}},
        {{"ask", "--output=a=b", "x"}, {C::Ask{"x", false, "a=b"}}},
        {{"ask", "--", "-o=x"}, {C::Ask{"-o=x", false, std::nullopt}}},
        {{"explain-log", "-l=5"}, {C::ExplainLog{"-", 5}}},
        {{"ask", "--", "--raw"}, {C::Ask{"--raw", false, std::nullopt}}},
        {{"ask", ""}, {C::Ask{"", false, std::nullopt}}},
        {{"cmd", "--raw", "ver disco"}, {C::Cmd{"ver disco", true, std::nullopt}}},
        {{"explain", "rm -rf /tmp/*"}, {C::Explain{"rm -rf /tmp/*"}}},
        {{"explain-log"}, {C::ExplainLog{"-", 50}}},
        {{"explain-log", "-"}, {C::ExplainLog{"-", 50}}},
        {{"explain-log", "app.log", "-l", "5"}, {C::ExplainLog{"app.log", 5}}},
        {{"explain-log", "--lines", "+7"}, {C::ExplainLog{"-", 7}}},
        {{"explain-log", "--lines=0"}, {C::ExplainLog{"-", 0}}},
        {{"explain-log", "-l", "18446744073709551615"},
         {C::ExplainLog{"-", 18446744073709551615ULL}}},
        {{"powershell", "listar servicios"}, {C::Powershell{"listar servicios"}}},
        {{"doctor"}, {C::Doctor{}}},
        {{"edit", "main.py", "--editor", "code --wait"}, {C::Edit{"main.py", "code --wait"}}},
        {{"edit", "main.py"}, {C::Edit{"main.py", std::nullopt}}},
        {{"review", "nginx.conf", "hay problemas?", "-o", "r.md"},
         {C::Review{"nginx.conf", "hay problemas?", "r.md"}}},
        {{"status"}, {C::Status{}}},
        {{"login"}, {C::Login{std::nullopt}}},
        {{"login", "--token", ""}, {C::Login{""}}},
        {{"login", "--token", "vlk_abc"}, {C::Login{"vlk_abc"}}},
        {{"login", "--token="}, {C::Login{""}}},
        {{"init", "zsh", "--apply"}, {C::Init{"zsh", true}}},
        {{"init", "Bash"}, {C::Init{"Bash", false}}},
        {{"completions", "fish"}, {C::Completions{"fish"}}},
        {{"config", "show"}, {C::Config{{ConfigAction::Show{}}}}},
        {{"config", "path"}, {C::Config{{ConfigAction::Path{}}}}},
        {{"config", "set", "ollama.model", " Llama 3 "},
         {C::Config{{ConfigAction::Set{"ollama.model", " Llama 3 "}}}}},
        {{"provider", "list"}, {C::Provider{{ProviderAction::List{}}}}},
        {{"provider", "test"}, {C::Provider{{ProviderAction::Test{}}}}},
        {{"watch", "-r", "src"}, {C::Watch{"src", true}}},
        {{"watch", "src", "--recursive"}, {C::Watch{"src", true}}},
        {{"watch", "."}, {C::Watch{".", false}}},
        // A positional equal to a subcommand name is still a value.
        {{"ask", "status"}, {C::Ask{"status", false, std::nullopt}}},
    };
    // Counts such as --lines accept a leading plus and values up to the 64-bit maximum. Without
    // them, explain-log reads '-' with 50 lines.
    for (const auto& c : cases) {
        auto parsed = parse(c.words);
        ASSERT_TRUE(parsed) << c.words.front() << ": " << parsed.error().err;
        EXPECT_EQ(parsed->command, c.expected) << c.words.front() << " / " << c.words.back();
    }
}

// One refused command line and the first line of its error report.
struct RefusalCase {
    std::vector<std::string> words;
    std::string first_line;
};

// Covers extra or missing positionals, repeated options, missing or unwanted values, unknown names
// and invalid UTF-8. An option word is never taken as another option's value, and '--' neither
// lets extra positionals through nor makes a subcommand name a value.
TEST(ParseCli, RefusedCommandLinesEndWithStatusTwo) {
    const std::vector<RefusalCase> cases = {
        {{"ask", "como", "veo", "puertos"}, "error: unexpected argument 'veo' found"},
        {{"ask"}, "error: the following required argument was not provided: <MESSAGE>"},
        {{"review", "nginx.conf"},
         "error: the following required argument was not provided: <PROMPT>"},
        {{"config", "set", "provider"},
         "error: the following required argument was not provided: <VALUE>"},
        {{"watch", "-r"}, "error: the following required argument was not provided: <PATH>"},
        {{"ask", "-o", "a", "-o", "b", "x"},
         "error: the argument '--output <OUTPUT>' cannot be used multiple times"},
        {{"ask", "--raw", "--raw", "x"},
         "error: the argument '--raw' cannot be used multiple times"},
        {{"watch", "-r", "-r", "x"},
         "error: the argument '--recursive' cannot be used multiple times"},
        {{"ask", "x", "-o"},
         "error: a value is required for '--output <OUTPUT>' but none was supplied"},
        {{"login", "--token"},
         "error: a value is required for '--token <TOKEN>' but none was supplied"},
        {{"ask", "--raw=true", "x"},
         "error: unexpected value 'true' for '--raw' found; no more were expected"},
        {{"watch", "-r=1", "x"},
         "error: unexpected value '1' for '--recursive' found; no more were expected"},
        {{"init", "bash", "--apply=no"},
         "error: unexpected value 'no' for '--apply' found; no more were expected"},
        {{"ask", "--version"}, "error: unexpected argument '--version' found"},
        {{"ask", "x", "--bogus"}, "error: unexpected argument '--bogus' found"},
        {{"ask", "--", "x", "y"}, "error: unexpected argument 'y' found"},
        {{"ask", "x", "--", "y"}, "error: unexpected argument 'y' found"},
        {{"ask", "x", "--", "--"}, "error: unexpected argument '--' found"},
        {{"config", "--", "set", "a", "b"}, "error: unexpected argument 'set' found"},
        {{"ask", "-o", "--raw", "x"},
         "error: a value is required for '--output <OUTPUT>' but none was supplied"},
        {{"login", "--token", "--raw"},
         "error: a value is required for '--token <TOKEN>' but none was supplied"},
        {{"ask", "--help=x"},
         "error: unexpected value 'x' for '--help' found; no more were expected"},
        {{"explain-log", "--lines="},
         "error: invalid value '' for '--lines <LINES>': cannot parse a number from an empty "
         "value"},
        {{"frobnicate"}, "error: unrecognized subcommand 'frobnicate'"},
        {{"config", "remove"}, "error: unrecognized subcommand 'remove'"},
        {{"--bogus"}, "error: unexpected argument '--bogus' found"},
        {{"ask", "\xff"}, "error: invalid UTF-8 was detected in one or more arguments"},
    };
    for (const auto& c : cases) {
        auto parsed = parse(c.words);
        ASSERT_FALSE(parsed) << c.first_line;
        // Status 2 and an empty stdout hold for every refusal, whatever its cause.
        EXPECT_EQ(parsed.error().status, 2) << c.first_line;
        EXPECT_TRUE(parsed.error().out.empty()) << c.first_line;
        EXPECT_EQ(error_line(parsed.error()), c.first_line);
    }
}

TEST(ParseCli, CountsMustBeStrictUnsignedDecimals) {
    // Each value is refused: a fraction, letters, empty, any minus sign including -0, hex, spaces
    // on either side, a doubled plus, one past the 64-bit maximum, and a non-ASCII character.
    for (const std::string bad :
         {"1.5", "abc", "", "-5", "-0", "0x10", " 5", "5 ", "++5", "18446744073709551616", "٣"}) {
        auto parsed = parse({"explain-log", "--lines", bad});
        ASSERT_FALSE(parsed) << bad;
        EXPECT_EQ(parsed.error().status, 2) << bad;
        // rfind at position 0 checks that the error starts with this prefix; the reason after it
        // is not checked.
        EXPECT_EQ(parsed.error().err.rfind(
                      "error: invalid value '" + bad + "' for '--lines <LINES>': ", 0),
                  0u)
            << parsed.error().err;
    }
}

TEST(ParseCli, RefusalShowsUsageOfTheCommandAndPointsToHelp) {
    auto parsed = parse({"review", "f"});
    ASSERT_FALSE(parsed);
    // The usage line names only the failing subcommand, and the help pointer closes the report.
    EXPECT_EQ(parsed.error().err,
              "error: the following required argument was not provided: <PROMPT>\n"
              "\n"
              "Usage: velk review [OPTIONS] <FILE> <PROMPT>\n"
              "\n"
              "For more information, try '--help'.\n");
}

// Mistyped subcommands, nested subcommands and options each get a tip naming the close match; a
// word far from every name gets none.
TEST(ParseCli, MistypedNamesGetASuggestion) {
    auto sub = parse({"stauts"});
    ASSERT_FALSE(sub);
    EXPECT_EQ(sub.error().err,
              "error: unrecognized subcommand 'stauts'\n"
              "\n"
              "  tip: a similar subcommand exists: 'status'\n"
              "\n"
              "Usage: velk <COMMAND>\n"
              "\n"
              "For more information, try '--help'.\n");

    auto nested = parse({"config", "sho"});
    ASSERT_FALSE(nested);
    EXPECT_NE(nested.error().err.find("tip: a similar subcommand exists: 'show'"),
              std::string::npos);

    auto option = parse({"ask", "--rwa", "x"});
    ASSERT_FALSE(option);
    EXPECT_NE(option.error().err.find("tip: a similar argument exists: '--raw'"),
              std::string::npos);

    auto far = parse({"zzzzzz"});
    ASSERT_FALSE(far);
    EXPECT_EQ(far.error().err.find("tip:"), std::string::npos);
}

// A question that starts with a dash reads as an option; the tip says how to pass it, but only
// where a value is still missing and no similar option explains the word better.
TEST(ParseCli, AnOptionLikeWordWhereAValueIsAwaitedGetsTheSeparatorTip) {
    // The separator tip appears only when a required positional is still missing. A close option
    // name takes its place, and a dash word after the value, or on a command with no positionals,
    // gets no tip.
    const struct {
        std::vector<std::string> words;
        const char* tip;  // nullptr: none
    } cases[] = {
        {{"ask", "-la"}, "  tip: to pass '-la' as a value, use '-- -la'\n"},
        {{"explain", "-x"}, "  tip: to pass '-x' as a value, use '-- -x'\n"},
        {{"ask", "--rwa"}, "  tip: a similar argument exists: '--raw'\n"},
        {{"ask", "hola", "-z"}, nullptr},
        {{"status", "-x"}, nullptr},
    };
    for (const auto& c : cases) {
        auto parsed = parse(c.words);
        ASSERT_FALSE(parsed) << c.words.back();
        const std::string& err = parsed.error().err;
        if (c.tip == nullptr) {
            EXPECT_EQ(err.find("tip:"), std::string::npos) << err;
        } else {
            // The tip must stand as its own paragraph, between blank lines.
            EXPECT_NE(err.find(std::string("\n\n") + c.tip + "\n"), std::string::npos) << err;
        }
    }
    // With the separator, a message that starts with a dash parses.
    auto separated = parse({"ask", "--", "-la que significa"});
    ASSERT_TRUE(separated);
}

// The root or a group called with no subcommand refuses with status 2, and prints on stderr the
// same text that -h prints on stdout.
TEST(ParseCli, NoArgumentPrintsShortHelpAsError) {
    const auto root_short = parse({"-h"});
    ASSERT_FALSE(root_short);
    for (const std::string command : {"", "config", "provider"}) {
        auto parsed = command.empty() ? parse({}) : parse({command});
        ASSERT_FALSE(parsed) << command;
        EXPECT_EQ(parsed.error().status, 2) << command;
        EXPECT_TRUE(parsed.error().out.empty()) << command;
        auto asked = command.empty() ? parse({"-h"}) : parse({command, "-h"});
        EXPECT_EQ(parsed.error().err, asked.error().out) << command;
    }
}

TEST(ParseCli, HelpAndVersionEndWithStatusZeroOnStandardOutput) {
    // Version and help come back on the error side of the result with status 0, since they produce
    // no command record.
    auto version = parse({"--version"});
    ASSERT_FALSE(version);
    EXPECT_EQ(version.error().status, 0);
    EXPECT_EQ(version.error().out, "velk 0.1.0\n");
    EXPECT_EQ(parse({"-V"}).error().out, "velk 0.1.0\n");

    // Help may come from -h, --help or the help subcommand, at the root or on a nested command.
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"-h"},
                                               {"--help"},
                                               {"help"},
                                               {"ask", "-h"},
                                               {"config", "set", "--help"},
                                               {"help", "watch"}}) {
        auto parsed = parse(words);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().status, 0) << words.back();
        EXPECT_TRUE(parsed.error().err.empty()) << words.back();
        EXPECT_FALSE(parsed.error().out.empty()) << words.back();
    }
}

// The help subcommand, at the root or inside a group, prints the same long help as --help on its
// target. An unknown target is refused with a suggestion.
TEST(ParseCli, HelpSubcommandPrintsTheLongHelpOfItsTarget) {
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> pairs = {
        {{"help"}, {"--help"}},
        {{"help", "watch"}, {"watch", "--help"}},
        {{"help", "config", "set"}, {"config", "set", "--help"}},
        {{"config", "help", "set"}, {"config", "set", "--help"}},
        {{"provider", "help"}, {"provider", "--help"}},
    };
    for (const auto& [help, flag] : pairs) {
        EXPECT_EQ(parse(help).error().out, parse(flag).error().out) << help.back();
    }
    auto unknown = parse({"help", "conf"});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().status, 2);
    EXPECT_EQ(error_line(unknown.error()), "error: unrecognized subcommand 'conf'");
    EXPECT_NE(unknown.error().err.find("'config'"), std::string::npos);
}

// Help is handled before required arguments are checked, so review -h succeeds without its file
// and prompt.
TEST(ParseCli, HelpWinsOverMissingArguments) {
    auto parsed = parse({"review", "-h"});
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().status, 0);
}

// Usage lines take argv[0]'s file name without its folder.
TEST(ParseCli, UsageNamesTheProgramFileName) {
    auto parsed = parse_command_line({"/opt/tools/velk-dev", "ask"});
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().err.find("Usage: velk-dev ask [OPTIONS] <MESSAGE>\n"),
              std::string::npos);
    // The version line keeps the command name.
    EXPECT_EQ(parse_command_line({"/opt/tools/velk-dev", "-V"}).error().out, "velk 0.1.0\n");
}

}  // namespace
}  // namespace velk::cli
