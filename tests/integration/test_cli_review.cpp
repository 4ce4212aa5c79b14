/*
 * Runs `velk review` on a temporary file against a fake API. The report goes to stderr and the
 * answer to stdout; the message sent holds the prompt, path, line count and fenced file contents
 * with secrets redacted; -o writes only the commands to a file; and an unreadable file stops the
 * run before any request.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_support.hpp"
#include "harness.hpp"

namespace velk::test {
namespace {

TEST(CliReview, ReportOnStandardErrorAnswerOnStandardOutput) {
    FakeApi api({200, ask_response_json("revisado", "nginx -t"), "application/json", false});
    TempDir dir;
    // Three newline-ended lines give "Lineas: 3". The api_key value is sent as [REDACTED].
    const auto path = dir.write("nginx.conf", "server {\n  api_key: abc\n}\n").string();
    const auto result = run_velk({"review", path, "hay problemas?"}, api.endpoint());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "\nVELK Review\n\n  Archivo: " + path +
                              "\n  Lineas: 3\n  Secretos: redactados antes de enviar\n"
                              "  Prompt: hay problemas?\n\n");
    EXPECT_EQ(result.out.rfind("\nVELK\n\nResumen:\n  revisado\n", 0), 0u) << result.out;
    ASSERT_EQ(api.requests().size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(api.requests()[0].body)["message"],
              "hay problemas?\n\nArchivo: " + path +
                  " (3 lineas):\n```\nserver {\n  api_key: [REDACTED]\n}\n```");
}

TEST(CliReview, OutputFileTakesTheCommands) {
    FakeApi api({200, ask_response_json("s", "services: {}"), "application/json", false});
    TempDir dir;
    const auto path = dir.write("compose.yml", "services:\n").string();
    const auto out = (dir.path() / "optimized.yml").string();
    const auto result = run_velk({"review", path, "optimiza", "-o", out}, api.endpoint());
    // With -o nothing reaches stdout: the file gets the command text, with no newline added.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("OK: Archivo generado: " + out + "\n"), std::string::npos);
    std::ifstream in(out);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), "services: {}");
    const std::string message = nlohmann::json::parse(api.requests().at(0).body)["message"];
    // An output file changes the request: the message opens with an instruction asking for code
    // only.
    EXPECT_EQ(message.rfind("Responde SOLO con codigo", 0), 0u);
}

TEST(CliReview, UnreadableFileSendsNothing) {
    FakeApi api({200, ask_response_json("s", "x"), "application/json", false});
    TempDir dir;
    // These two bytes are not valid UTF-8, so reading fails with the reader's own message.
    const auto bad = dir.write("bin.dat", "\xff\xfe").string();
    const auto missing = (dir.path() / "none.conf").string();
    const auto from_bad = run_velk({"review", bad, "p"}, api.endpoint());
    EXPECT_EQ(from_bad.err,
              "Error: No se pudo leer '" + bad + "': stream did not contain valid UTF-8\n");
    const auto from_missing = run_velk({"review", missing, "p"}, api.endpoint());
    // The reason for a missing file comes from the system, so only the prefix is compared.
    EXPECT_EQ(from_missing.err.rfind("Error: No se pudo leer '" + missing + "': ", 0), 0u);
    // One fake serves both runs, so an empty list shows neither run sent anything.
    EXPECT_TRUE(api.requests().empty());
}

}  // namespace
}  // namespace velk::test
