#pragma once

// What a 2xx chat-completions body holds for the reply parser: the answer's text, or why there
// is none. Servers report failures inside a 2xx body too (LM Studio for an unknown path,
// OpenRouter for a model that failed midway), and a model may refuse or call a tool instead of
// writing text.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velk::core {

// The content of the first choice's message (a text, or the text parts of a list of parts
// joined in order) without the reasoning in front of it (see without_reasoning); the empty text
// for a reply without choices. Fails with the text of the invalid-response error:
// - "provider error in a 2xx reply: <message>" when the first choice's finish_reason is "error"
//   (the message: the choice's `error`, else the top-level `error`, else "finish_reason error"),
//   or when a top-level `error` stands without a first choice whose message holds a content
//   text. An error that is neither a text nor an object with a `message` text (null and false
//   are no error) is named by its JSON text, cut at 300 code points;
// - "reply stopped: length" when the first choice was cut by the token limit, whatever text it
//   holds, and "reply stopped: content_filter" when a filter left its content empty;
// - "the model sent no answer text" when the message holds reasoning only;
// - for a body that is not a chat reply but says why it holds no text: "the model refused:
//   <refusal>", else "reply stopped: <finish_reason>" (any reason but "stop"), else "reply
//   stopped: tool_calls" for a message with tool calls;
// - "error decoding response body" for any other body that is not a chat reply, followed by
//   what came instead when that can be named (see http_decode_error).
Result<std::string, std::string> read_chat_reply(std::string_view body);

}  // namespace velk::core
