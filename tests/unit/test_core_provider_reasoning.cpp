#include "core/provider/reasoning.hpp"

#include <gtest/gtest.h>

namespace velk::core {
namespace {

TEST(Reasoning, EveryBlockBeforeTheAnswerIsRemoved) {
    const std::pair<const char*, const char*> cases[] = {
        {"<think>\nI need JSON like {\"summary\": \"...\"}.\n</think>\n{\"a\":1}", "\n{\"a\":1}"},
        {" \n\t<think>x</think>answer", "answer"},
        {"<think><think>a</think>b", "b"},
        // The three ways reasoning models mark it, in any number, in a row.
        {"<thinking>a {</thinking>b", "b"},
        {"[THINK]plan {x}[/THINK]\n{}", "\n{}"},
        {"<think>a</think>\n<thinking>b</thinking> [THINK]c[/THINK]{}", "{}"},
        // Prose before a block goes with it, while no answer has begun.
        {"Sure, here it is.\n<think>risk {low}</think>\n{}", "\n{}"},
        {"Answer: <think>a</think> b", " b"},
        // A block cut before its end leaves no answer.
        {"<think>\nstill thinking {", ""},
        {"  [THINK]never closed", ""},
        // The opening tag stayed in the prompt's template; only the close came back.
        {"Okay, the user wants {json}.\n</think>\n\n```json\n{}\n```", "\n\n```json\n{}\n```"},
        {"</think>x", "x"},
        // Left whole: tags inside or after the answer, a close after a block, no tags at all.
        {"<think>a</think>b</think>c", "b</think>c"},
        {"{\"summary\":\"<think>x</think>\"}", "{\"summary\":\"<think>x</think>\"}"},
        {"```bash\nls\n``` <think>a</think>", "```bash\nls\n``` <think>a</think>"},
        {"Text, then <think>unclosed", "Text, then <think>unclosed"},
        {"<THINK>x</THINK>y", "<THINK>x</THINK>y"},
        {"{\"summary\":\"ok\"}", "{\"summary\":\"ok\"}"},
        {"", ""},
    };
    for (const auto& [content, kept] : cases) {
        EXPECT_EQ(without_reasoning(content), kept) << content;
    }
}

}  // namespace
}  // namespace velk::core
