#pragma once

// The client of an OpenAI-style chat-completions endpoint, used for the `custom` and `ollama`
// entries. It retries only the failures that may pass: no reply at all, or a reply that speaks
// of 429, 500 or 503.

#include <string>
#include <string_view>

#include "base/env_lookup.hpp"
#include "base/result.hpp"
#include "core/config/config.hpp"
#include "core/errors/provider_error.hpp"
#include "core/wire/records.hpp"

namespace velk::core {

// Which entry the call serves: an Ollama server keeps its chat-completions API under "/v1".
enum class ChatFlavor { Custom, Ollama };

inline constexpr std::string_view k_chat_default_model = "gpt-3.5-turbo";
// Whole seconds per attempt; 30 when unset or not a plain unsigned number.
inline constexpr std::string_view k_provider_timeout_variable = "VELK_PROVIDER_TIMEOUT";
inline constexpr int k_chat_attempts = 2;
inline constexpr int k_chat_retry_pause_ms = 500;

// The endpoint's path without its trailing "/" followed by "/chat/completions", then the
// endpoint's query and fragment as they stand; an endpoint whose path already ends in
// "/chat/completions" is used as it is. For Ollama a path without a version segment ("v1",
// "v2beta", ...) gets "/v1" first.
std::string chat_completions_url(std::string_view endpoint, ChatFlavor flavor);

// Asks the endpoint for one answer (model: the entry's, else gpt-3.5-turbo; "Authorization:
// Bearer <key>" when the entry has a key) and turns the first choice's content, without the
// reasoning in front of it, into an AskResponse. Up to two attempts 500 ms apart, each with the
// time-out that VELK_PROVIDER_TIMEOUT holds at that moment. Fails with the last attempt's
// Unreachable, RequestFailed "HTTP <status line>: <body>" or InvalidResponse (a body that cannot
// be read, or one that read_chat_reply finds no text in, with its reason); never with
// NotConfigured.
Result<AskResponse, ProviderError> openai_chat(const ProviderEntry& entry,
                                               std::string_view system_prompt,
                                               std::string_view user_prompt, ChatFlavor flavor,
                                               const EnvLookup& env);

}  // namespace velk::core
