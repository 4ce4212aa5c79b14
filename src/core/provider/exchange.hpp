#pragma once

// One provider request and the mapping of its outcome onto ProviderError, shared by the Gemini
// and the chat-completions clients.

#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "core/errors/provider_error.hpp"
#include "core/http/client.hpp"
#include "core/wire/records.hpp"

namespace velk::core {

// Sends the request and returns the body of a 2xx reply. Fails with Unreachable (no reply: the
// HTTP client's text), RequestFailed "HTTP <status line>: <body text>" (another status; an
// unreadable body reads as empty, an HTML page reads as its title or its text on one line, cut
// at 300 code points, and only the first 4 KiB of the text are kept; a redirect on the way that
// turned the POST into a GET, or led to another origin without the key, is named after it) or
// InvalidResponse (a 2xx body that could not be read, or any body longer than the client
// reads). Every occurrence of `key` (when not empty) in an error's text is masked.
Result<std::string, ProviderError> provider_exchange(const HttpRequest& request,
                                                     std::string_view key);

// Reads the reply text out of a 2xx body; fails with the text of the invalid-response error
// that says why the body holds none.
using ReplyTextReader = std::function<Result<std::string, std::string>(std::string_view body)>;

// provider_exchange, then the reply text turned into an answer by parse_model_reply; a UTF-8
// byte-order mark in front of the body is no part of it. A body that
// `reply_text` cannot read fails with InvalidResponse and the reader's text, bounded and masked
// as an error body's.
Result<AskResponse, ProviderError> ask_provider(const HttpRequest& request,
                                                const ReplyTextReader& reply_text,
                                                std::string_view key);

}  // namespace velk::core
