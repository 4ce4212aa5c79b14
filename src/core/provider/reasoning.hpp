#pragma once

// Reasoning models behind chat-completions servers write their reasoning into the content, in
// front of the answer. Its text may hold braces, fences and risk words of its own, so it must
// not reach the reply parser.

#include <string_view>

namespace velk::core {

// The content without the reasoning in front of the answer. A reasoning block is written
// "<think>...</think>", "<thinking>...</thinking>" or "[THINK]...[/THINK]"; every block that
// stands before the answer goes, with the white space and any prose before it (text without
// "{" or a fence, so no answer has begun). A block opened at the start and never closed was
// cut: all of it goes, and nothing is left. A closing tag with no opening tag before it, at the
// start (a server that sent the opening tag as part of the prompt), removes everything up to
// and including it. Any other content comes back whole.
std::string_view without_reasoning(std::string_view content);

}  // namespace velk::core
