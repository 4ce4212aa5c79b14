#include "core/provider/reasoning.hpp"

#include <gtest/gtest.h>

namespace velk::core {
namespace {

TEST(Reasoning, OnlyALeadingBlockOrAnUnopenedCloseIsRemoved) {
    const std::pair<const char*, const char*> cases[] = {
        {"<think>\nI need JSON like {\"summary\": \"...\"}.\n</think>\n{\"a\":1}", "\n{\"a\":1}"},
        {" \n\t<think>x</think>answer", "answer"},
        {"<think>a</think>b</think>c", "b</think>c"},
        {"<think><think>a</think>b", "b"},
        // The opening tag stayed in the prompt's template; only the close came back.
        {"Okay, the user wants {json}.\n</think>\n\n```json\n{}\n```", "\n\n```json\n{}\n```"},
        {"</think>x", "x"},
        // Left whole: reasoning cut short, tags later in the answer, no tags at all.
        {"<think>\nstill thinking {", "<think>\nstill thinking {"},
        {"Answer: <think>a</think> b", "Answer: <think>a</think> b"},
        {"x <think> y </think> z", "x <think> y </think> z"},
        {"<thinking>a</thinking>b", "<thinking>a</thinking>b"},
        {"{\"summary\":\"ok\"}", "{\"summary\":\"ok\"}"},
        {"", ""},
    };
    for (const auto& [content, kept] : cases) {
        EXPECT_EQ(without_reasoning(content), kept) << content;
    }
}

}  // namespace
}  // namespace velk::core
