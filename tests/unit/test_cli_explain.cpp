#include <gtest/gtest.h>

#include "cli/commands/explain.hpp"

namespace velk::cli {
namespace {

TEST(CliExplain, LocalBlockWithWarning) {
    EXPECT_EQ(format_explain_block("rm -rf /tmp/x", false, Painter(false)),
              "\nVELK Explain\n\n"
              "  Comando: rm -rf /tmp/x\n"
              "\n  ADVERTENCIA: CRITICAL: Este comando puede causar daño irreversible al sistema. "
              "No ejecutar sin respaldo y validación completa.\n"
              "  Riesgo local: Critical\n"
              "  Dialecto: Linux shell\n\n");
}

TEST(CliExplain, LowCommandHasNoWarningOrGap) {
    EXPECT_EQ(format_explain_block("rm -rf /tmp/x", true, Painter(false)),
              "\nVELK Explain\n\n"
              "  Comando: rm -rf /tmp/x\n"
              "  Riesgo local: Low\n"
              "  Dialecto: PowerShell\n\n");
    const auto high = format_explain_block("Stop-Service spooler", true, Painter(false));
    EXPECT_NE(high.find("\n\n  ADVERTENCIA: ALTO: "), std::string::npos);
    EXPECT_NE(high.find("  Riesgo local: High\n"), std::string::npos);
}

TEST(CliExplain, ColoursOfTheBlock) {
    const auto text = format_explain_block("chmod 777 x", false, Painter(true));
    EXPECT_NE(text.find("\x1b[1m\x1b[36mVELK Explain\x1b[0m"), std::string::npos);
    EXPECT_NE(text.find("\x1b[2mComando:\x1b[0m \x1b[97mchmod 777 x\x1b[0m"), std::string::npos);
    EXPECT_NE(text.find("\x1b[1m\x1b[31mADVERTENCIA:\x1b[0m \x1b[33mALTO:"), std::string::npos);
}

TEST(CliExplain, QuestionAndDialectFlag) {
    EXPECT_EQ(explain_question("ls -la"), "Explica este comando en detalle: ls -la");
    core::PlatformInfo host;
    EXPECT_FALSE(host_uses_powershell(host));
    host.command_dialect = core::CommandDialect::LinuxShell;
    EXPECT_FALSE(host_uses_powershell(host));
    host.command_dialect = core::CommandDialect::PowerShell;
    EXPECT_TRUE(host_uses_powershell(host));
}

}  // namespace
}  // namespace velk::cli
