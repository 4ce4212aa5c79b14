#include "api/prompts.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace velk::api {
namespace {

TEST(ApiPrompts, FixedTextsHaveTheirExactSize) {
    EXPECT_EQ(k_code_only_instruction.size(), 134u);
    EXPECT_EQ(k_code_only_system_prompt.size(), 166u);
    EXPECT_EQ(k_explain_template.size(), 149u);
    EXPECT_EQ(k_command_template.size(), 116u);
    const std::string_view general = general_system_prompt();
    EXPECT_EQ(general.size(), 1548u);
    EXPECT_EQ(std::count(general.begin(), general.end(), '\n'), 37);
    EXPECT_TRUE(general.ends_with("}"));
    EXPECT_TRUE(general.starts_with("Eres VELK, un asistente experto en Linux"));
}

TEST(ApiPrompts, GeneralQuestionSendsContextModeAndMessage) {
    core::AskRequest request;
    request.message = "listar puertos";
    request.mode = "normal";
    request.context = core::RequestContext{};
    request.context->shell = "bash";
    const Prompts prompts = build_prompts(request);
    EXPECT_EQ(prompts.system, general_system_prompt());
    EXPECT_EQ(prompts.user,
              "[Contexto]: {\"shell\":\"bash\"}\n[Modo]: normal\n[Pregunta]: listar puertos");

    request.context.reset();
    EXPECT_EQ(build_prompts(request).user,
              "[Contexto]: \n[Modo]: normal\n[Pregunta]: listar puertos");
    request.context = core::RequestContext{};
    EXPECT_EQ(build_prompts(request).user,
              "[Contexto]: {}\n[Modo]: normal\n[Pregunta]: listar puertos");
}

TEST(ApiPrompts, CodeOnlyQuestionDropsEveryInstruction) {
    core::AskRequest request;
    request.message = std::string(k_code_only_instruction) + "listar puertos";
    request.context = core::RequestContext{};
    Prompts prompts = build_prompts(request);
    EXPECT_EQ(prompts.system, k_code_only_system_prompt);
    EXPECT_EQ(prompts.user, "listar puertos");

    request.message =
        "a" + std::string(k_code_only_instruction) + "b" + std::string(k_code_only_instruction);
    EXPECT_EQ(build_prompts(request).user, "ab");

    // The marker alone makes a code-only question, sent unchanged.
    request.message = "dame esto. Solo el codigo limpio";
    prompts = build_prompts(request);
    EXPECT_EQ(prompts.system, k_code_only_system_prompt);
    EXPECT_EQ(prompts.user, "dame esto. Solo el codigo limpio");
    EXPECT_FALSE(is_code_only("solo el codigo limpio"));
}

}  // namespace
}  // namespace velk::api
