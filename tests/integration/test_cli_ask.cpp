/*
 * Tests that run the velk command-line binary through `run_velk`, either against one real
 * `ApiServer` shared by a suite or against a `FakeApi` that records each request and sends one
 * fixed reply. They check what goes to standard output and what goes to standard error in normal,
 * raw and file-output modes, the JSON body sent with a question, and how API errors, decode
 * errors, timeouts and refused connections are reported. Spinner and colour rules are checked
 * through `run_velk_on_terminal` and environment variables. Interrupt behaviour is checked by
 * running the binary in a tmux session and sending it Ctrl+C and SIGTERM.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_support.hpp"
#include "core/http/client.hpp"
#include "harness.hpp"
#include "marker_support.hpp"
#include "tmux.hpp"

namespace velk::test {
namespace {

using namespace std::chrono_literals;

// Selects the built-in provider. The suite's tests expect its answers to repeat the question and
// suggest `df -h`.
const std::string k_builtin_config = "[provider]\nactive = \"velk-cloud\"\n";

class CliAskAgainstServer : public ::testing::Test {
protected:
    // The server is started once for the whole suite and reached through a raw pointer that only
    // `TearDownTestSuite` deletes. Tests must leave it alive and unreplaced.
    static void SetUpTestSuite() {
        s_server = new ApiServer(ApiServer::Options{k_builtin_config, std::nullopt, {}});
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    static ApiServer* s_server;
};
ApiServer* CliAskAgainstServer::s_server = nullptr;

TEST_F(CliAskAgainstServer, NormalModePrintsTheFormattedAnswer) {
    const auto result = run_velk({"ask", "cuanto disco queda"}, s_server->endpoint());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");  // no spinner without a terminal
    // `rfind` from position 0 returns 0 only when the output begins with this header, so this
    // checks a prefix.
    EXPECT_EQ(result.out.rfind("\nVELK\n\nResumen:\n  Respuesta para: cuanto disco queda\n\n", 0),
              0u)
        << result.out;
    EXPECT_NE(result.out.find("Comando sugerido:\n  df -h\nExplicacion:\n"), std::string::npos);
    EXPECT_NE(result.out.find("\nRiesgo: bajo\n\n"), std::string::npos);
}

TEST_F(CliAskAgainstServer, RawAndCmdPrintOnlyTheCommand) {
    // With `--raw`, both the ask and cmd subcommands print just the suggested command followed by
    // one newline.
    for (const std::string subcommand : {"ask", "cmd"}) {
        const auto result = run_velk({subcommand, "--raw", "disco"}, s_server->endpoint());
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, "df -h\n") << subcommand;
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(CliAskAgainstServer, FileOutputWinsOverRaw) {
    TempDir dir;
    const auto path = (dir.path() / "disk.sh").string();
    const auto result = run_velk({"ask", "--raw", "-o", path, "disco"}, s_server->endpoint());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "");
    // The 5 bytes are the length of `df -h`. The file gets the command with no trailing newline,
    // unlike the raw form on standard output.
    EXPECT_EQ(result.err, "OK: Archivo generado: " + path + "\n    5 bytes escritos\n");
    EXPECT_EQ(read_file(path), "df -h");
}

TEST(CliAsk, RequestCarriesContextModeAndNoAuthorization) {
    // The last field is false, so the fake answers at once. The silent fakes further down pass
    // true so that they never answer.
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    const auto result = run_velk({"ask", "ver disco"}, api.endpoint() + "/");
    EXPECT_EQ(result.exit_status, 0);
    const auto requests = api.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // The endpoint's trailing slash is kept, so joining it with `/v1/ask` gives a path that starts
    // with two slashes.
    EXPECT_EQ(requests[0].path, "//v1/ask");  // the endpoint is used as typed
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_FALSE(requests[0].has_header("Authorization"));
    const auto body = nlohmann::json::parse(requests[0].body);
    EXPECT_EQ(body["message"], "ver disco");
    EXPECT_EQ(body["mode"], "safe");  // no configuration file: built-in configuration
    EXPECT_EQ(body["context"]["platform"], "linux");
    EXPECT_TRUE(body["context"].contains("shell"));
    EXPECT_TRUE(body["context"].contains("command_dialect"));
    EXPECT_TRUE(body["context"]["is_admin"].is_boolean());
}

// The first run reads a configuration file through `XDG_CONFIG_HOME` that turns safety off, which
// shows as mode `normal`. The second run has no file and uses `--raw`, which wraps the message in
// a code-only instruction.
TEST(CliAsk, PowershellSafetyOffAndCodeOnlyRequests) {
    FakeApi api({200, ask_response_json("s", "Get-Service"), "application/json", false});
    TempDir config;
    config.write("velk/config.toml", "[safety]\nenabled = false\n");
    const auto ps = run_velk({"powershell", "servicios"}, api.endpoint(),
                             {{"XDG_CONFIG_HOME", config.path().string()}});
    EXPECT_EQ(ps.exit_status, 0);
    const auto raw = run_velk({"ask", "--raw", "servicios"}, api.endpoint());
    EXPECT_EQ(raw.out, "Get-Service\n");

    const auto requests = api.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto first = nlohmann::json::parse(requests[0].body);
    EXPECT_EQ(first["context"]["command_dialect"], "powershell");
    EXPECT_EQ(first["mode"], "normal");
    EXPECT_EQ(first["message"], "servicios");
    const auto second = nlohmann::json::parse(requests[1].body);
    EXPECT_EQ(second["message"],
              "Responde SOLO con codigo/script ejecutable, sin explicaciones, sin markdown, sin "
              "comentarios extra. Solo el codigo limpio.\nSolicitud: servicios");
}

TEST(CliAsk, RawAnswerWithoutCommandsPrintsTheSummary) {
    // The answer has no commands, so `--raw` falls back to printing the summary line.
    FakeApi api({200, R"({"answer_type":"explanation","risk":"low","summary":"solo texto"})",
                 "application/json", false});
    const auto result = run_velk({"ask", "--raw", "x"}, api.endpoint());
    EXPECT_EQ(result.out, "solo texto\n");
}

TEST(CliAsk, AnErrorAnswerReachesNeitherTheFileNorStandardOutputAsCode) {
    ApiServer server;  // no configuration: gemini without a key answers every question "error"
    TempDir dir;
    const std::string script_bytes = "#!/bin/sh\nrm -rf ./tmp\n";
    const std::string script = dir.write("limpia.sh", script_bytes).string();
    const std::string missing = (dir.path() / "nuevo.sh").string();
    // Each run would otherwise write code: over an existing script, to standard output, and to a
    // review output file that does not exist yet. The checks after the loop confirm the script
    // kept its bytes and the new file was never made.
    const std::vector<std::vector<std::string>> runs = {
        {"cmd", "-o", script, "limpia"},
        {"cmd", "--raw", "limpia"},
        {"review", script, "revisa", "-o", missing},
    };
    for (const auto& args : runs) {
        const auto result = run_velk(args, server.endpoint());
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, "") << args[1];
        // review reports on the file first.
        const std::size_t summary =
            result.err.find("Resumen:\n  Error del proveedor al procesar: ");
        // For cmd, the error summary starts standard error at offset 0. For review it follows the
        // file report after a blank line, so its offset is that of the first
        // blank-line-plus-header, plus 2.
        EXPECT_EQ(summary, args[0] == "review" ? result.err.find("\n\nResumen:") + 2 : 0u)
            << result.err;
        EXPECT_EQ(result.err.find("OK:"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("\n\nAdvertencias:\n  - Provider error: "), std::string::npos)
            << result.err;
        EXPECT_TRUE(result.err.ends_with(
            "\n  - Verifica tu conexion y configuracion con: velk provider test\n"))
            << result.err;
    }
    EXPECT_EQ(read_file(script), script_bytes);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(CliAsk, FailuresAreReportedOnStandardError) {
    struct Case {
        FakeApi::Reply reply;
        std::string expected_err;
    };
    // Status 599 has no reason phrase, so the text reads `<unknown status code>` and the empty
    // body leaves a trailing space. A reply without a summary, and a valid reply followed by extra
    // JSON, both end in the shared decode error text.
    const Case cases[] = {
        {{401, "token requerido", "text/plain", false},
         "API error: 401 Unauthorized token requerido\n"},
        {{599, "", "text/plain", false}, "API error: 599 <unknown status code> \n"},
        {{200, R"({"answer_type":"x","risk":"low"})", "application/json", false},
         "Error: " + core::http_decode_error().text + "\n"},
        {{200, ask_response_json("a", "b") + " {}", "application/json", false},
         "Error: " + core::http_decode_error().text + "\n"},
    };
    for (const auto& c : cases) {
        FakeApi api(c.reply);
        const auto result = run_velk({"ask", "x"}, api.endpoint());
        // Every one of these failures still exits with status 0.
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.expected_err);
    }
}

TEST(CliAsk, TimeoutIsToldApartFromAMissingServer) {
    // The fake holds the request without answering, and `VELK_TIMEOUT=1` ends velk's wait after
    // one second. `timed_out` being false shows that velk stopped on its own rather than being
    // stopped by the harness.
    FakeApi silent({200, "", "application/json", true});
    const auto late = run_velk({"ask", "x"}, silent.endpoint(), {{"VELK_TIMEOUT", "1"}});
    EXPECT_EQ(late.exit_status, 0);
    EXPECT_FALSE(late.timed_out);
    EXPECT_EQ(late.out, "");
    EXPECT_EQ(late.err,
              "Timeout: El proveedor tardo mas de 1s.\nPuedes aumentar con: VELK_TIMEOUT=60\n");

    // Nothing listens at this address. The connection error quotes it with `/v1/ask` appended.
    const std::string nobody = refused_url();
    const auto refused = run_velk({"ask", "x"}, nobody);
    EXPECT_EQ(refused.exit_status, 0);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Error: error sending request for url (" + nobody +
                               "/v1/ask): Connection refused\nAsegurate de que la API este "
                               "corriendo.\n");
}

TEST(CliAsk, SpinnerOnATerminalOnlyInNormalModeAndClearedFirst) {
    // `NO_COLOR` is set but empty, and the expected text below is still coloured, so an empty
    // value does not turn colours off.
    const Env terminal{{"NO_COLOR", ""}, {"TERM", "xterm"}, {"VELK_TIMEOUT", "1"}};
    // The clear sequence returns to the start of the line and erases it. It comes before the first
    // spinner frame and is the last thing written once an answer arrives.
    const std::string clear = "\r\x1b[2K";
    const std::string spinner_start = clear + "\x1b[36m\xe2\xa0\x8b\x1b[0m Pensando...";
    const std::string timeout =
        "\x1b[1m\x1b[33mTimeout:\x1b[0m El proveedor tardo mas de 1s.\n"
        "\x1b[2mPuedes aumentar con: VELK_TIMEOUT=60\x1b[0m\n";

    FakeApi answering({200, ask_response_json("s", "ls"), "application/json", false});
    const auto answered = run_velk_on_terminal({"ask", "x"}, answering.endpoint(), terminal);
    EXPECT_EQ(answered.exit_status, 0);
    EXPECT_EQ(answered.err.rfind(spinner_start, 0), 0u) << answered.err;
    EXPECT_TRUE(answered.err.ends_with(clear)) << answered.err;
    // Standard output is no terminal: the answer carries no escape codes.
    EXPECT_EQ(answered.out.rfind("\nVELK\n\nResumen:\n  s\n", 0), 0u) << answered.out;

    FakeApi silent({200, "", "application/json", true});
    const auto late = run_velk_on_terminal({"ask", "x"}, silent.endpoint(), terminal);
    EXPECT_EQ(late.err.rfind(spinner_start, 0), 0u) << late.err;
    // On a timeout the spinner's line is erased before the coloured timeout message is printed.
    EXPECT_TRUE(late.err.ends_with(clear + timeout)) << late.err;

    // Runs with `--raw` or `-o` draw no spinner, so standard error holds only the timeout message.
    for (const std::string flag : {"--raw", "-o"}) {
        std::vector<std::string> args{"ask", flag, "x"};
        TempDir dir;
        if (flag == "-o") {
            // The output path has to follow `-o`, so it is inserted at index 2, before the
            // question.
            args.insert(args.begin() + 2, (dir.path() / "x.sh").string());
        }
        const auto quiet = run_velk_on_terminal(args, silent.endpoint(), terminal);
        EXPECT_EQ(quiet.err, timeout) << flag;
    }

    // A terminal that cannot redraw a line, or one that does not say what it is, gets no
    // spinner; colours stay as they were.
    Env dumb = terminal;
    dumb["TERM"] = "dumb";
    // `TERM=dumb` expects plain text with no spinner and no colour. An empty `TERM` expects no
    // spinner but the coloured timeout message.
    EXPECT_EQ(run_velk_on_terminal({"ask", "x"}, silent.endpoint(), dumb).err,
              "Timeout: El proveedor tardo mas de 1s.\nPuedes aumentar con: VELK_TIMEOUT=60\n");
    Env unnamed = terminal;
    unnamed["TERM"] = "";
    EXPECT_EQ(run_velk_on_terminal({"ask", "x"}, silent.endpoint(), unnamed).err, timeout);
}

// On a real terminal: Ctrl+C, or SIGTERM, while the question is out ends velk the way the
// signal ends a program, and the spinner's line goes with it.
TEST(CliAsk, AnInterruptedSpinnerLeavesNoLineBehind) {
    FakeApi silent({200, "", "application/json", true});
    TempDir dir;
    Tmux tmux(dir.path());
    const std::string pid_file = (dir.path() / "velk.pid").string();
    const std::string velk = "env -u NO_COLOR TERM=xterm VELK_API_ENDPOINT=" + silent.endpoint() +
                             " " + VELK_CLI_BINARY + " ask x";
    // The shell's trap keeps it alive for the report without making velk ignore the signal.
    const auto script = dir.write("run.sh", "trap : INT\n" + velk + "\necho \"fin=$?\"\n" + velk +
                                                " &\necho $! > " + pid_file +
                                                "\nwait $!\necho \"fin=$?\"\nsleep 60\n");
    ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "main", "-x", "100", "-y", "20", "bash",
                        script.string()})
                  .exit_status,
              0);

    ASSERT_NE(tmux.wait_for("Pensando...", 30s).find("Pensando..."), std::string::npos);
    tmux.run({"send-keys", "-t", "main", "C-c"});
    // 130 is 128 plus 2, SIGINT's number: the status the shell reports for a program ended by that
    // signal.
    std::string screen = tmux.wait_for("fin=130", 30s);
    EXPECT_NE(screen.find("fin=130"), std::string::npos) << screen;

    // The pid file appears once the background run starts. Waiting for it and for a fresh spinner
    // ensures SIGTERM arrives while the question is still out.
    ASSERT_TRUE(eventually([&] { return !read_file(pid_file).empty(); }));
    ASSERT_NE(tmux.wait_for("Pensando...", 30s).find("Pensando..."), std::string::npos);
    kill(std::stoi(read_file(pid_file)), SIGTERM);
    // 143 is 128 plus 15, SIGTERM's number.
    screen = tmux.wait_for("fin=143", 30s);
    EXPECT_NE(screen.find("fin=143"), std::string::npos) << screen;
    // No "Pensando" left anywhere on the screen means both spinner lines were erased before velk
    // ended.
    EXPECT_EQ(screen.find("Pensando"), std::string::npos) << screen;
}

TEST(CliAsk, ColoursWhenForced) {
    const std::string nobody = refused_url();
    // `CLICOLOR_FORCE=1` colours standard error even though it is captured rather than a terminal.
    const auto result = run_velk({"ask", "x"}, nobody, {{"CLICOLOR_FORCE", "1"}});
    EXPECT_EQ(result.err.rfind("\x1b[1m\x1b[31mError:\x1b[0m error sending request", 0), 0u)
        << result.err;
    EXPECT_NE(result.err.find("\x1b[33mAsegurate de que la API este corriendo.\x1b[0m\n"),
              std::string::npos);
}

}  // namespace
}  // namespace velk::test
