#pragma once

// A cheap check whether a configured model provider answers at all: one GET to a path that each
// kind of provider serves, with no model call. Both programs use it (the server's test route and
// the client's provider test).

#include <string>

#include "base/env_lookup.hpp"
#include "base/result.hpp"
#include "core/config/config.hpp"
#include "core/errors/provider_error.hpp"

namespace velk::core {

// Which probe to run, one per entry of the providers table, in its order.
enum class ProviderKind { Ollama, Custom, Cloud, Gemini };

// The whole probe, from the start of the request until its reply is in.
inline constexpr int k_probe_timeout_seconds = 10;

// The address the probe asks: the endpoint without its trailing "/" followed by "/health"
// (Custom, Cloud), or, for Ollama, also without a last version segment ("/v1") followed by
// "/api/tags"; for Gemini the model list of the Gemini API host
// (VELK_GEMINI_BASE_URL, else the public host) whatever the entry's endpoint says.
std::string probe_url(ProviderKind kind, const ProviderEntry& entry, const EnvLookup& env);

// Sends the probe with a fresh client and a 10-second time-out, without reading the body.
// Returns true for a 2xx status and false for any other; fails with Unreachable and the HTTP
// client's text (address without its query) when no reply came. The Gemini probe carries the
// entry's key (empty when absent) in the x-goog-api-key header, never in the address.
Result<bool, ProviderError> probe_provider(ProviderKind kind, const ProviderEntry& entry,
                                           const EnvLookup& env);

}  // namespace velk::core
