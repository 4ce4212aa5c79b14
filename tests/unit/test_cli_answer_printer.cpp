/*
 * Tests the text forms of an ask response. format_ask_response builds the full answer block,
 * bare_command_text and raw_output_text give the commands alone, and write_output_file saves the
 * commands and reports the result. The suggestion and answer helpers build responses with a fixed
 * summary and explanation, so the expected texts can be spelled out in full. Painter(false) gives
 * plain text and Painter(true) wraps labels and words in escape sequences. Control characters that
 * come from the reply are shown as visible escapes in every output.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/commands/answer_printer.hpp"
#include "support/temp_dir.hpp"

namespace velk::cli {
namespace {

using core::AskResponse;
using core::CommandSuggestion;
using core::RiskLevel;

// The explanation reuses the first two characters of the command, so each suggestion can be told
// apart; 'df -h' gives 'Explica df'.
CommandSuggestion suggestion(std::string command, bool sudo = false, bool admin = false) {
    std::string explanation = "Explica " + command.substr(0, 2);
    return {std::move(command), std::move(explanation), sudo, admin, RiskLevel::Low};
}

// Builds a command_suggestion answer with the given risk and commands; warnings and step lists
// stay empty unless a test fills them.
AskResponse answer(RiskLevel risk, std::vector<CommandSuggestion> commands = {}) {
    AskResponse a;
    a.answer_type = "command_suggestion";
    a.risk = risk;
    a.summary = "Resumen corto";
    a.commands = std::move(commands);
    return a;
}

TEST(CliAnswerPrinter, MediumAnswerWithOneSuggestion) {
    const auto text =
        format_ask_response(answer(RiskLevel::Medium, {suggestion("df -h")}), Painter(false));
    EXPECT_EQ(text,
              "\nVELK\n\n"
              "Resumen:\n  Resumen corto\n\n"
              "Comando sugerido:\n  df -h\nExplicacion:\n  Explica df\n\n"
              "Riesgo: medio\n"
              "\n");
}

// At critical and high risk, a banner at the top replaces the risk line that lower risks print
// after the commands.
TEST(CliAnswerPrinter, BannersReplaceTheRiskLine) {
    const auto critical = format_ask_response(answer(RiskLevel::Critical), Painter(false));
    EXPECT_EQ(critical,
              "\nVELK\n\n"
              "Riesgo: CRITICO\n"
              "El comando solicitado puede causar dano irreversible.\n"
              "No ejecutes esto sin respaldo y validacion previa.\n\n"
              "Resumen:\n  Resumen corto\n\n"
              "\n");
    const auto high = format_ask_response(answer(RiskLevel::High), Painter(false));
    EXPECT_EQ(high,
              "\nVELK\n\n"
              "Riesgo: ALTO\n"
              "El comando puede modificar o eliminar informacion critica.\n"
              "No ejecutes sin revision cuidadosa.\n\n"
              "Resumen:\n  Resumen corto\n\n"
              "\n");
    EXPECT_NE(format_ask_response(answer(RiskLevel::Low), Painter(false)).find("Riesgo: bajo\n"),
              std::string::npos);
}

// The sudo and admin tags follow the explanation of their own suggestion. The warnings, validation
// and rollback lists come after the risk line, in that order.
TEST(CliAnswerPrinter, TagsFollowTheBlockAndListsCloseTheAnswer) {
    auto a = answer(RiskLevel::Low, {suggestion("apt update", true, true), suggestion("ls")});
    a.warnings = {"cuidado"};
    a.validation_steps = {"mira", "comprueba"};
    a.rollback_steps = {"deshaz"};
    EXPECT_EQ(format_ask_response(a, Painter(false)),
              "\nVELK\n\n"
              "Resumen:\n  Resumen corto\n\n"
              "Comando sugerido:\n  apt update\nExplicacion:\n  Explica ap\n\n"
              "  [Requiere sudo]\n  [Requiere permisos de Administrador]\n"
              "Comando sugerido:\n  ls\nExplicacion:\n  Explica ls\n\n"
              "Riesgo: bajo\n"
              "\nAdvertencias:\n  - cuidado\n"
              "\nValidacion:\n  - mira\n  - comprueba\n"
              "\nRollback:\n  - deshaz\n"
              "\n");
}

// Only labels and the words after them are wrapped in escapes; the leading indentation stays
// outside them.
TEST(CliAnswerPrinter, StylesOnlyTheLabelsAndWords) {
    auto a = answer(RiskLevel::Medium, {suggestion("df -h", true)});
    a.warnings = {"w"};
    const auto text = format_ask_response(a, Painter(true));
    EXPECT_NE(text.find("\x1b[1m\x1b[36mVELK\x1b[0m\n"), std::string::npos);
    EXPECT_NE(text.find("\x1b[1m\x1b[32mComando sugerido\x1b[0m:\n"), std::string::npos);
    EXPECT_NE(text.find("  \x1b[97mdf -h\x1b[0m\n"), std::string::npos);
    EXPECT_NE(text.find("  \x1b[33m[Requiere sudo]\x1b[0m\n"), std::string::npos);
    EXPECT_NE(text.find("\x1b[2mRiesgo:\x1b[0m \x1b[33mmedio\x1b[0m\n"), std::string::npos);
    EXPECT_NE(text.find("  \x1b[33m-\x1b[0m w\n"), std::string::npos);
}

// Bare text joins commands with newlines and has no final newline, while raw text adds one. With
// no commands, both fall back to the summary.
TEST(CliAnswerPrinter, BareAndRawText) {
    const auto three = answer(RiskLevel::Low, {suggestion("a"), suggestion("b"), suggestion("c")});
    EXPECT_EQ(bare_command_text(three), "a\nb\nc");
    EXPECT_EQ(raw_output_text(three), "a\nb\nc\n");
    EXPECT_EQ(bare_command_text(answer(RiskLevel::Low)), "Resumen corto");
    EXPECT_EQ(raw_output_text(answer(RiskLevel::Low)), "Resumen corto\n");
}

// Every text of a reply, styled or not, reaches the terminal with its controls made visible;
// velk's own styling is untouched.
TEST(CliAnswerPrinter, ControlsOfTheReplyAreShownAsEscapes) {
    // The command and explanation carry terminal control sequences, and the other fields carry
    // single control bytes or multi-byte control characters.
    auto a =
        answer(RiskLevel::Low, {{"ls \x1b[2K\rrm", "e\x1b]0;t\x07", false, false, RiskLevel::Low}});
    a.summary = "s\xC2\x9B";
    a.warnings = {"w\r"};
    a.validation_steps = {"v\xE2\x81\xA6"};
    a.rollback_steps = {"r\x7f"};
    for (const bool styled : {false, true}) {
        const auto text = format_ask_response(a, Painter(styled));
        for (const char* shown : {"ls \\x1b[2K\\x0drm", "e\\x1b]0;t\\x07", "s\\u{9b}\n",
                                  " w\\x0d\n", " v\\u{2066}\n", " r\\x7f\n"}) {
            EXPECT_NE(text.find(shown), std::string::npos) << shown << " in " << text;
        }
        // No raw carriage return or bell byte may remain anywhere in the output.
        EXPECT_EQ(text.find('\r'), std::string::npos);
        EXPECT_EQ(text.find('\x07'), std::string::npos);
    }
    // Escaping applies only to text from the reply, so the styled title still carries real escape
    // bytes.
    EXPECT_NE(format_ask_response(a, Painter(true)).find("\x1b[1m\x1b[36mVELK\x1b[0m\n"),
              std::string::npos);
    EXPECT_EQ(bare_command_text(a), "ls \\x1b[2K\\x0drm");
    a.commands.clear();
    EXPECT_EQ(raw_output_text(a), "s\\u{9b}\n");
}

// Each test gets its own directory under the system temp path, named from the run's random seed
// and the test name, and removed on tear down.
class CliOutputFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir =
            std::filesystem::temp_directory_path() /
            ("velk-answer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    static std::string read(const std::filesystem::path& path) { return test::read_file(path); }

    std::filesystem::path m_dir;
};

TEST_F(CliOutputFile, WritesTheCommandsAndCountsTheirBytes) {
    const auto path = (m_dir / "out.sh").string();
    {
        std::ofstream old(path);
        old << "previous content that is longer than the new one\n";
    }
    const auto report = write_output_file(
        answer(RiskLevel::Low, {suggestion("ls"), suggestion("df -h"), suggestion("ps")}), path,
        Painter(false));
    // The longer old contents are gone, so the file is truncated before writing; commands are
    // joined by newlines with no trailing one.
    EXPECT_EQ(read(path), "ls\ndf -h\nps");
    // The count is that of the text written: 2+1+5+1+2 = 11 bytes.
    EXPECT_EQ(report, "OK: Archivo generado: " + path + "\n    11 bytes escritos\n");
}

TEST_F(CliOutputFile, ReportsAMissingFolderAndCreatesNothing) {
    const auto path = (m_dir / "missing" / "out.sh").string();
    // The missing parent folder is not created, and the report carries the system's error text.
    const auto report = write_output_file(answer(RiskLevel::Low), path, Painter(false));
    EXPECT_EQ(report, "Error: No se pudo escribir '" + path + "': No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(m_dir / "missing"));
}

TEST_F(CliOutputFile, AFailedWriteIsNeverReportedAsWritten) {
    // /dev/full exists only on some systems; elsewhere the test is skipped.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    // Opening succeeds; the bytes are refused only when the buffer is flushed at close.
    EXPECT_EQ(write_output_file(answer(RiskLevel::Low), "/dev/full", Painter(false)),
              "Error: No se pudo escribir '/dev/full': No space left on device\n");
}

}  // namespace
}  // namespace velk::cli
