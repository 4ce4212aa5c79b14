#pragma once

// Where the Gemini API lives and how its key travels; shared by the chat call and the probe.

#include <string>
#include <string_view>

#include "base/env_lookup.hpp"

namespace velk::core {

inline constexpr std::string_view k_gemini_public_host =
    "https://generativelanguage.googleapis.com";
// Names another host for the Gemini API (a local stand-in, a gateway); the public host when unset
// or empty.
inline constexpr std::string_view k_gemini_base_url_variable = "VELK_GEMINI_BASE_URL";
// The header that carries the key, so that it never appears in an address, a proxy log or an
// error text.
inline constexpr std::string_view k_gemini_key_header = "x-goog-api-key";

// The Gemini API host as the calls use it, without a trailing "/".
std::string gemini_base_url(const EnvLookup& env);

}  // namespace velk::core
