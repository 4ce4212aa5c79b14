/*
 * Checks the review command's pure parts. One is the question text that wraps masked file content
 * in a fence with its line count. The other is the report printed before sending.
 */
#include <gtest/gtest.h>

#include "cli/commands/review.hpp"
#include "core/secrets/masking.hpp"

namespace velk::cli {
namespace {

// "a\npassword=...\n\n" masks to two counted lines. Empty text gives 0 lines and an empty fence.
TEST(CliReview, QuestionCountsTheMaskedLines) {
    // The masked text drops the final line end, so a last empty line is not counted.
    const std::string masked = core::mask_secrets("a\npassword=hunter2\n\n");
    EXPECT_EQ(review_question("que hace?", "x.conf", masked),
              "que hace?\n\nArchivo: x.conf (2 lineas):\n```\na\npassword= [REDACTED]\n\n```");
    EXPECT_EQ(review_question("p", "empty", core::mask_secrets("")),
              "p\n\nArchivo: empty (0 lineas):\n```\n\n```");
}

TEST(CliReview, Report) {
    EXPECT_EQ(format_review_report("nginx.conf", 12, "hay problemas?", Painter(false)),
              "\nVELK Review\n\n  Archivo: nginx.conf\n  Lineas: 12\n"
              "  Secretos: redactados antes de enviar\n  Prompt: hay problemas?\n\n");
    // With colour on, the title is bold cyan and each label is dim, each followed by a reset.
    const auto styled = format_review_report("f", 1, "p", Painter(true));
    EXPECT_NE(styled.find("\x1b[1m\x1b[36mVELK Review\x1b[0m"), std::string::npos);
    EXPECT_NE(styled.find("  \x1b[2mSecretos:\x1b[0m redactados"), std::string::npos);
}

}  // namespace
}  // namespace velk::cli
