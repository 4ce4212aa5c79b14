#include "core/provider/reply_parser.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/risk/risk.hpp"

namespace velk::core {
namespace {

const std::string k_object =
    R"({"answer_type":"command_suggestion","risk":"medium","summary":"Lista puertos",)"
    R"("commands":[{"command":"ss -tlnp","explanation":"puertos","risk":"low"}]})";

AskResponse decoded() {
    AskResponse response;
    response.answer_type = "command_suggestion";
    response.risk = RiskLevel::Medium;
    response.summary = "Lista puertos";
    response.commands.push_back({"ss -tlnp", "puertos", false, false, RiskLevel::Low});
    return response;
}

AskResponse explanation(std::string summary) {
    AskResponse response;
    response.answer_type = "explanation";
    response.risk = RiskLevel::Low;
    response.summary = std::move(summary);
    return response;
}

TEST(ReplyParser, FindsTheObjectWhereModelsPutIt) {
    const std::string cases[] = {
        k_object,
        "  \n" + k_object + "\n\t ",
        "```json\n" + k_object + "\n```",
        "```json\n" + k_object,  // unclosed fence runs to the end
        "```JSON\n" + k_object + "\n```",
        "```bash\n" + k_object + "\n```",
        "```\n" + k_object + "\n```",
        "Claro, aqui tienes:\n" + k_object + "\nEspero que ayude.",
        "```json\n" + k_object + "\nnota final\n```",  // trailing text: found by the braces
        "[\"command_suggestion\",\"medium\",\"Lista puertos\","
        "[{\"command\":\"ss -tlnp\",\"explanation\":\"puertos\",\"risk\":\"low\"}]]",
    };
    for (const std::string& reply : cases) {
        EXPECT_EQ(parse_model_reply(reply), decoded()) << reply;
    }
}

TEST(ReplyParser, UnbalancedBraceInAStringNeedsTheWholeText) {
    const std::string object = R"({"answer_type":"info","risk":"low","summary":"usa }"})";
    AskResponse expected = explanation("");
    expected.answer_type = "info";
    expected.summary = "usa }";
    EXPECT_EQ(parse_model_reply(object), expected);
    EXPECT_EQ(parse_model_reply("Mira: " + object), explanation("Mira: " + object));
}

TEST(ReplyParser, OnlyTheFirstBraceAndTheJsonFenceAreTried) {
    // A brace expansion before the object spoils step four, and the whole text is no JSON.
    const std::string brace_first = "Usa mv file.{txt,bak} y luego:\n" + k_object;
    EXPECT_EQ(parse_model_reply(brace_first), explanation(brace_first));

    // A broken ```json block hides a good object in a later untagged fence.
    const std::string broken = "```json\n{\"summary\": roto}\n```\n```\n" + k_object + "\n```";
    EXPECT_EQ(parse_model_reply(broken), explanation("{\"summary\": roto}\n" + k_object));
}

TEST(ReplyParser, ObjectsThatDoNotDecodeFallBackToTheirText) {
    const std::string cases[] = {
        R"({"answer_type":"info","risk":"low"})",
        R"({"answer_type":"info","risk":"extreme","summary":"s"})",
        R"({"answer_type":"info","risk":"low","summary":"s","commands":[{"command":"ls","risk":"low"}]})",
        R"({"answer_type":"info","risk":"low","summary":"a","summary":"b"})",
    };
    for (const std::string& reply : cases) {
        EXPECT_EQ(parse_model_reply(reply), explanation(reply)) << reply;
    }
}

TEST(ReplyParser, FallbackDropsFenceLinesAndCarriageReturns) {
    struct Case {
        std::string reply;
        std::string summary;
    };
    const Case cases[] = {
        {"", "Respuesta del asistente"},
        {" \n\t\u3000", "Respuesta del asistente"},
        {"```bash\nss -tlnp\n```", "ss -tlnp"},
        {"```\n```", "Respuesta del asistente"},
        {"Primero:\r\n  ```sh\r\nls -la\r\n```\r\nListo.", "Primero:\nls -la\nListo."},
        {"riesgo: critical", "riesgo: critical"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_model_reply(c.reply), explanation(c.summary)) << c.reply;
    }
}

TEST(ReplyParser, TheModelsOwnVerdictCountsInAnySpelling) {
    AskResponse critical = decoded();
    critical.risk = RiskLevel::Critical;
    EXPECT_EQ(parse_model_reply(R"({"answer_type":"command_suggestion","risk":" CRITICAL ",)"
                                R"("summary":"Lista puertos","commands":[{"command":"ss -tlnp",)"
                                R"("explanation":"puertos","risk":"Low"}]})"),
              critical);
}

TEST(ReplyParser, AnUndecodedTextIsAsRiskyAsTheCommandsItHolds) {
    const struct {
        std::string reply;
        RiskLevel risk;
        bool powershell;  // the dialect whose patterns found it
    } cases[] = {
        {"Ejecuta:\n```bash\nsudo rm -rf /\n```", RiskLevel::Critical, false},
        {"Usa Remove-Item -Recurse -Force C:\\Users", RiskLevel::High, true},
        {R"({"answer_type":"x","risk":"severe","summary":"rm -rf /"})", RiskLevel::Critical, false},
    };
    for (const auto& c : cases) {
        const AskResponse answer = parse_model_reply(c.reply);
        EXPECT_EQ(answer.answer_type, "explanation") << c.reply;
        EXPECT_EQ(answer.risk, c.risk) << c.reply;
        EXPECT_EQ(answer.warnings, std::vector{*risk_warning(answer.summary, c.powershell)});
    }
    EXPECT_EQ(parse_model_reply("Ejecuta ls -la"), explanation("Ejecuta ls -la"));
}

TEST(ReplyParser, StripFenceLinesKeepsOtherLinesAsTheyAre) {
    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(strip_fence_lines("a\n  ```x\n\n b \r\nc\r"), (Lines{"a", "", " b ", "c\r"}));
    EXPECT_EQ(strip_fence_lines("a\n"), (Lines{"a"}));
    EXPECT_EQ(strip_fence_lines("a\n\n"), (Lines{"a", ""}));
    EXPECT_EQ(strip_fence_lines(""), Lines{});
}

}  // namespace
}  // namespace velk::core
