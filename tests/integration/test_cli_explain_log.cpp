#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_support.hpp"
#include "harness.hpp"
#include "support/eventually.hpp"
#include "tmux.hpp"

namespace velk::test {
namespace {

std::string numbered(int first, int last, const char* end = "\n") {
    std::string text;
    for (int i = first; i <= last; ++i) {
        text += "line " + std::to_string(i) + end;
    }
    return text;
}

std::string sent_message(const FakeApi& api) {
    const auto requests = api.requests();
    if (requests.size() != 1) {
        return "(" + std::to_string(requests.size()) + " requests)";
    }
    return nlohmann::json::parse(requests[0].body)["message"];
}

std::string log_block(int count, const std::string& lines) {
    return "LOG (" + std::to_string(count) + " lineas):\n```\n" + lines + "\n```";
}

TEST(CliExplainLog, FileSendsItsLastLines) {
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    TempDir dir;
    const auto path = dir.write("app.log", numbered(1, 120, "\r\n")).string();
    const auto result = run_velk({"explain-log", path}, api.endpoint());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out.rfind("\nVELK Explain-Log\n\nArchivo:  " + path +
                                   "\nLineas:   50\nSecretos: redactados antes de enviar\n\n",
                               0),
              0u)
        << result.out;
    std::string expected = numbered(71, 120);
    expected.pop_back();
    const std::string message = sent_message(api);
    EXPECT_EQ(message.rfind("Analiza este log y explica:\n", 0), 0u);
    EXPECT_EQ(message.substr(161), log_block(50, expected).substr(5));
}

TEST(CliExplainLog, StdinSendsItsFirstLinesMasked) {
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    const auto result = run_velk({"explain-log", "-", "-l", "3"}, api.endpoint(), {},
                                 "password=hunter2\n" + numbered(2, 10));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_NE(result.out.find("Archivo:  stdin\nLineas:   3\n"), std::string::npos);
    const std::string message = sent_message(api);
    EXPECT_NE(message.find(log_block(3, "password= [REDACTED]\nline 2\nline 3")), std::string::npos)
        << message;
}

// Run without a file and without a pipe, it says what it waits for and how to end it; the lines
// typed are then sent like piped ones.
TEST(CliExplainLog, ATerminalOnStandardInputIsToldHowToEnd) {
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    TempDir dir;
    Tmux tmux(dir.path());
    ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "main", "-x", "120", "-y", "30", "env",
                        "NO_COLOR=1", "TERM=xterm", "VELK_API_ENDPOINT=" + api.endpoint(), "sh",
                        "-c", std::string(VELK_CLI_BINARY) + " explain-log; sleep 60"})
                  .exit_status,
              0);
    const std::string told =
        "Leyendo el log de la entrada estandar (hasta 50 lineas); termina "
        "con Ctrl+D.";
    ASSERT_NE(tmux.wait_for(told).find(told), std::string::npos) << tmux.screen();
    tmux.run({"send-keys", "-t", "main", "-l", "disk full"});
    tmux.run({"send-keys", "-t", "main", "Enter", "C-d"});
    const std::string screen = tmux.wait_for("Lineas:   1");
    EXPECT_NE(screen.find("Archivo:  stdin"), std::string::npos) << screen;
    EXPECT_TRUE(
        eventually([&] { return sent_message(api).find("disk full") != std::string::npos; }));
}

TEST(CliExplainLog, NothingIsSentWithoutContent) {
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    TempDir dir;
    const auto empty = dir.write("empty.log", "").string();
    const auto missing = (dir.path() / "missing.log").string();
    const auto bad = dir.write("bad.log", "caf\xe9\n" + numbered(1, 60)).string();

    const auto from_empty = run_velk({"explain-log", empty}, api.endpoint());
    EXPECT_EQ(from_empty.err, "No hay contenido para analizar.\n");
    const auto zero = run_velk({"explain-log", "-l", "0"}, api.endpoint(), {}, "x\n");
    EXPECT_EQ(zero.err, "No hay contenido para analizar.\n");
    const auto from_missing = run_velk({"explain-log", missing}, api.endpoint());
    EXPECT_EQ(from_missing.err.rfind("Error leyendo archivo '" + missing + "': ", 0), 0u)
        << from_missing.err;
    const auto from_bad = run_velk({"explain-log", bad, "-l", "5"}, api.endpoint());
    EXPECT_EQ(from_bad.err,
              "Error leyendo archivo '" + bad + "': stream did not contain valid UTF-8\n");
    for (const auto& result : {from_empty, zero, from_missing, from_bad}) {
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_TRUE(api.requests().empty());
}

}  // namespace
}  // namespace velk::test
