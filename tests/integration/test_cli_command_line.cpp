// The real velk binary's command line: help, version, refusals and their exit statuses, and
// the dispatch of a parsed command to its operation.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.hpp"
#include "harness.hpp"

namespace velk::test {
namespace {

// Builds argv with VELK_CLI_BINARY first and `args` after it, then hands it and `env` to
// run_process. The result carries the exit status and both output streams.
ProcessResult velk(const std::vector<std::string>& args, const Env& env = {}) {
    std::vector<std::string> argv{VELK_CLI_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, env);
}

// When the text has no newline, find returns npos and substr takes the whole string, so a one-line
// message is compared in full.
std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

TEST(CliCommandLine, HelpGoesToStandardOutputWithStatusZero) {
    const auto short_help = velk({"-h"});
    EXPECT_EQ(short_help.exit_status, 0);
    EXPECT_TRUE(short_help.err.empty());
    // rfind with position 0 can only match at the start, so comparing the result with 0 is a
    // starts-with check. The full output is printed when it fails.
    EXPECT_EQ(short_help.out.rfind("VELK\nTu asistente seguro para operar Linux y PowerShell sin "
                                   "salir de la consola.\n\nUsage: velk <COMMAND>\n",
                                   0),
              0u)
        << short_help.out;

    const auto long_help = velk({"--help"});
    EXPECT_EQ(long_help.exit_status, 0);
    EXPECT_EQ(long_help.out.rfind("VELK\n\nVELK es un asistente Linux-first, PowerShell-aware", 0),
              0u);
    const std::string after_help =
        "\nUsa 'velk <comando> --help' para ver ayuda de cada subcomando.\n";
    // Both help forms must end with the same hint about per-subcommand help. substr from size
    // minus the hint's length compares just that tail.
    for (const auto* help : {&short_help, &long_help}) {
        EXPECT_EQ(help->out.substr(help->out.size() - after_help.size()), after_help);
    }

    const auto watch_help = velk({"watch", "--help"});
    EXPECT_EQ(watch_help.exit_status, 0);
    EXPECT_EQ(first_line(watch_help.out), "Inicia el watcher de archivos para asistencia inline.");
    // `help watch` must print byte-for-byte what `watch --help` prints.
    const auto help_watch = velk({"help", "watch"});
    EXPECT_EQ(help_watch.exit_status, 0);
    EXPECT_EQ(help_watch.out, watch_help.out);
}

TEST(CliCommandLine, VersionOnlyAtTheRoot) {
    for (const std::string flag : {"--version", "-V"}) {
        const auto version = velk({flag});
        EXPECT_EQ(version.exit_status, 0);
        EXPECT_EQ(version.out, "velk 0.1.0\n");
        EXPECT_TRUE(version.err.empty());
    }
    // --version is known only at the root; after a subcommand it is an unexpected argument and the
    // status is 2.
    const auto refused = velk({"ask", "--version"});
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_EQ(first_line(refused.err), "error: unexpected argument '--version' found");
}

TEST(CliCommandLine, NoArgumentPrintsShortHelpOnStandardErrorWithStatusTwo) {
    const auto bare = velk({});
    EXPECT_EQ(bare.exit_status, 2);
    EXPECT_TRUE(bare.out.empty());
    EXPECT_EQ(bare.err, velk({"-h"}).out);

    const auto config = velk({"config"});
    EXPECT_EQ(config.exit_status, 2);
    EXPECT_EQ(config.err, velk({"config", "-h"}).out);
    EXPECT_EQ(first_line(config.err), "Gestion de configuracion");
}

TEST(CliCommandLine, RefusalsGoToStandardErrorWithStatusTwo) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"ask", "como", "veo", "puertos"}, "error: unexpected argument 'veo' found"},
        {{"review", "nginx.conf"},
         "error: the following required argument was not provided: <PROMPT>"},
        {{"explain-log", "--lines", "-5"},
         "error: invalid value '-5' for '--lines <LINES>': invalid digit found in the value"},
        {{"explain-log", "-l", "0x10"},
         "error: invalid value '0x10' for '--lines <LINES>': invalid digit found in the value"},
        {{"ask", "--raw", "--raw", "x"},
         "error: the argument '--raw' cannot be used multiple times"},
        {{"config", "set", "provider"},
         "error: the following required argument was not provided: <VALUE>"},
        {{"ask", "\xc3\x28"}, "error: invalid UTF-8 was detected in one or more arguments"},
    };
    // Each case must be refused at parse time: status 2, empty stdout, the expected message as the
    // first stderr line and the usual --help pointer after it. Both "-5" and "0x10" fail as
    // non-digits for --lines.
    for (const auto& [args, error] : cases) {
        const auto result = velk(args);
        EXPECT_EQ(result.exit_status, 2) << error;
        EXPECT_TRUE(result.out.empty()) << error;
        EXPECT_EQ(first_line(result.err), error);
        EXPECT_NE(result.err.find("\nFor more information, try '--help'.\n"), std::string::npos);
    }
}

TEST(CliCommandLine, MistypedSubcommandGetsASuggestion) {
    const auto result = velk({"stauts"});
    EXPECT_EQ(result.exit_status, 2);
    // The whole stderr is compared, including the suggested near-match 'status' and the usage line
    // between blank lines.
    EXPECT_EQ(result.err,
              "error: unrecognized subcommand 'stauts'\n\n"
              "  tip: a similar subcommand exists: 'status'\n\n"
              "Usage: velk <COMMAND>\n\n"
              "For more information, try '--help'.\n");
}

TEST(CliCommandLine, UsageLineNamesTheFileTheProgramWasStartedAs) {
    TempDir dir;
    const auto link = dir.path() / "vk";
    // Run through a symlink named vk, the usage line names vk rather than velk, so the name comes
    // from how the program was started. The explain command given without an action still exits
    // with 2.
    std::filesystem::create_symlink(VELK_CLI_BINARY, link);
    const auto result = run_process({link.string(), "explain"});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find("\nUsage: vk explain <COMMAND>\n"), std::string::npos) << result.err;
}

TEST(CliCommandLine, AFailedCommandStillEndsWithStatusZero) {
    // Nothing listens on this port: the status command reports the failure and returns.
    const auto result = velk({"status"}, {{"VELK_API_ENDPOINT", refused_url()}});
    // A runtime failure is only reported on stderr; the status stays 0, unlike the parse refusals
    // above, which give 2.
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_FALSE(result.err.empty());
}

// Each test gets a fake API that answers every request with status 200 and a canned ask answer
// whose command is "ls -la /srv". A fresh temporary folder receives the output files.
class CliDispatch : public ::testing::Test {
protected:
    FakeApi m_api{{200, ask_response_json("Resumen", "ls -la /srv")}};
    TempDir m_dir;
};

TEST_F(CliDispatch, OutputFileWinsOverRawAndCmdActsLikeAsk) {
    for (const std::string command : {"ask", "cmd"}) {
        const auto out_file = m_dir.path() / (command + ".sh");
        const auto to_file =
            run_velk({command, "-o", out_file.string(), "--raw", "listar"}, m_api.endpoint());
        EXPECT_EQ(to_file.exit_status, 0) << to_file.err;
        EXPECT_EQ(to_file.out.find("ls -la /srv"), std::string::npos) << to_file.out;
        std::ifstream written(out_file);
        std::stringstream content;
        content << written.rdbuf();
        EXPECT_NE(content.str().find("ls -la /srv"), std::string::npos) << command;

        // With --raw alone, the same command is printed on stdout instead.
        const auto raw = run_velk({command, "--raw", "listar"}, m_api.endpoint());
        EXPECT_EQ(raw.exit_status, 0) << raw.err;
        EXPECT_NE(raw.out.find("ls -la /srv"), std::string::npos) << command;
    }
    const auto requests = m_api.requests();
    // Two commands with two runs each make 4 requests. Index 0 is ask with -o and index 2 is cmd
    // with -o.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].body, requests[2].body);  // ask and cmd send the same question
}

TEST_F(CliDispatch, PowershellAsksInNormalModeWithThePowerShellDialect) {
    const auto result = run_velk({"powershell", "listar servicios"}, m_api.endpoint());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find("Resumen"), std::string::npos) << result.out;
    const auto requests = m_api.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The prompt travels as "message" and the dialect as "command_dialect" in the request's JSON
    // body, while the printed answer still shows the summary "Resumen".
    EXPECT_NE(requests[0].body.find(R"("message":"listar servicios")"), std::string::npos)
        << requests[0].body;
    EXPECT_NE(requests[0].body.find(R"("command_dialect":"powershell")"), std::string::npos)
        << requests[0].body;
}

}  // namespace
}  // namespace velk::test
