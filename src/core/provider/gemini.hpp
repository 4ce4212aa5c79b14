#pragma once

// The client of Gemini's generateContent method: one attempt, no retry, every failure a
// ProviderError.

#include <string>
#include <string_view>

#include "base/env_lookup.hpp"
#include "base/result.hpp"
#include "core/config/config.hpp"
#include "core/errors/provider_error.hpp"
#include "core/provider/gemini_host.hpp"
#include "core/wire/records.hpp"

namespace velk::core {

inline constexpr std::string_view k_gemini_default_model = "gemini-2.0-flash";
inline constexpr int k_gemini_timeout_seconds = 30;

// The generateContent address of a model: base, "/v1beta/models/", the model without a leading
// "models/", ":generateContent".
std::string gemini_generate_url(std::string_view model, const EnvLookup& env);

// Asks Gemini for one answer (model: the entry's, else gemini-2.0-flash; the entry's endpoint is
// not used) within 30 seconds and turns the text of the first candidate, thoughts left out, into
// an AskResponse. Fails with NotConfigured "gemini api_key not set" (nothing sent) when the
// entry has no key, Unreachable when no reply came, RequestFailed "HTTP <status line>: <body>"
// for a status outside 2xx, InvalidResponse when the body cannot be read or read_gemini_reply
// finds no text in it (with its reason: a blocked prompt, a stopped candidate, or a body that is
// no Gemini reply).
Result<AskResponse, ProviderError> gemini_chat(const ProviderEntry& entry,
                                               std::string_view system_prompt,
                                               std::string_view user_prompt, const EnvLookup& env);

}  // namespace velk::core
