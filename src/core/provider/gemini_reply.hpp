#pragma once

// What a 2xx generateContent body holds for the reply parser: the answer's text, or why there is
// none. Gemini answers a blocked prompt, and a candidate it stopped, with a 2xx body that holds
// no text.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velk::core {

// The texts of the first candidate's parts, thoughts left out (see gemini_reply_text). Fails
// with the text of the invalid-response error:
// - "prompt blocked: <blockReason>" for a body without candidates whose promptFeedback has a
//   blockReason;
// - "reply stopped: <finishReason>" for a body that is not a Gemini reply because its first
//   candidate has no content or no parts, when that candidate has a finishReason other than
//   "STOP" (SAFETY, RECITATION, MAX_TOKENS, ...);
// - "error decoding response body" for any other body that is not a Gemini reply.
Result<std::string, std::string> read_gemini_reply(std::string_view body);

}  // namespace velk::core
