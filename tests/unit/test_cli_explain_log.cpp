#include <gtest/gtest.h>

#include "cli/commands/explain_log.hpp"

namespace velk::cli {
namespace {

TEST(CliExplainLog, QuestionTemplate) {
    const std::string question = explain_log_question(3, "a\nb\nc");
    const std::string fixed =
        "Analiza este log y explica:\n- Que esta pasando\n- Si hay errores, cuales son y como "
        "solucionarlos\n- Si hay advertencias importantes\n- Sugerencias de accion\n\nLOG (";
    EXPECT_EQ(fixed.size(), 161u);
    EXPECT_EQ(question, fixed + "3 lineas):\n```\na\nb\nc\n```");
}

TEST(CliExplainLog, Report) {
    EXPECT_EQ(format_explain_log_report("stdin", 5),
              "\nVELK Explain-Log\n\nArchivo:  stdin\nLineas:   5\n"
              "Secretos: redactados antes de enviar\n\n");
}

}  // namespace
}  // namespace velk::cli
