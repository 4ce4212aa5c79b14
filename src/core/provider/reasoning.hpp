#pragma once

// Reasoning models behind chat-completions servers write their reasoning into the content, in
// front of the answer. Its text may hold braces, fences and risk words of its own, so it must
// not reach the reply parser.

#include <string_view>

namespace velk::core {

// The content without the reasoning in front of the answer: when the content starts (after
// white space) with "<think>", everything up to and including the first "</think>"; when it
// holds a "</think>" with no "<think>" before it (a server that sent the opening tag as part of
// the prompt), everything up to and including that "</think>". Any other content, an unclosed
// "<think>" included, comes back whole.
std::string_view without_reasoning(std::string_view content);

}  // namespace velk::core
