#pragma once

// What a 2xx generateContent body holds for the reply parser: the answer's text, or why there is
// none. Gemini answers a blocked prompt, and a candidate it stopped, with a 2xx body that holds
// no text.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velk::core {

// The texts of the first candidate's parts, thoughts and parts without text left out (see
// gemini_reply_text); the empty text for a body without candidates. Fails with the text of the
// invalid-response error:
// - "prompt blocked: <blockReason>" for a body without candidates whose promptFeedback has a
//   blockReason;
// - "reply stopped: MAX_TOKENS" when the first candidate was cut by the token limit, whatever
//   text it holds;
// - "reply stopped: <finishReason>" when the first candidate holds no text and stopped for
//   another reason than "STOP" (SAFETY, RECITATION, ...), and "the model sent no answer text"
//   when it holds none and stopped for none, or for "STOP";
// - "error decoding response body" for any other body that is not a Gemini reply, followed by
//   what came instead when that can be named (see http_decode_error).
Result<std::string, std::string> read_gemini_reply(std::string_view body);

}  // namespace velk::core
