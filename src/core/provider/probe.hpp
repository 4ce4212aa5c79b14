#pragma once

// A cheap check whether a configured model provider answers at all: one GET to a path that each
// kind of provider serves, with no model call. Both programs use it (the server's test route and
// the client's provider test).

#include <string>
#include <vector>

#include "base/env_lookup.hpp"
#include "base/result.hpp"
#include "core/config/config.hpp"
#include "core/errors/provider_error.hpp"

namespace velk::core {

// Which probe to run, one per entry of the providers table, in its order.
enum class ProviderKind { Ollama, Custom, Cloud, Gemini };

// The whole probe, from the start of the request until its reply is in.
inline constexpr int k_probe_timeout_seconds = 10;

// The addresses the probe asks, in order. Custom and Cloud: the endpoint's path followed by
// "/health", then "/health" at the endpoint's root (when that is another address), then the
// endpoint's path followed by "/models" (the OpenAI-style model list); each path goes before the
// endpoint's query. Ollama: the endpoint without a last version segment ("/v1") followed by
// "/api/tags". Gemini: the model list of the Gemini API host (VELK_GEMINI_BASE_URL, else the
// public host) whatever the entry's endpoint says.
std::vector<std::string> probe_urls(ProviderKind kind, const ProviderEntry& entry,
                                    const EnvLookup& env);

// The first of probe_urls.
std::string probe_url(ProviderKind kind, const ProviderEntry& entry, const EnvLookup& env);

// The address a report names for the probe: the entry's endpoint as written, or for Gemini the
// Gemini API host in use followed by "/v1beta".
std::string probed_address(ProviderKind kind, const ProviderEntry& entry, const EnvLookup& env);

// Asks the probe's addresses in order, with a fresh client each and 10 seconds for all, without
// reading a body. Returns true at the first 2xx status and false when none answered one; fails
// with Unreachable and the HTTP client's text (address without its query) when no reply came.
// The Gemini probe carries the entry's key (empty when absent) in the x-goog-api-key header,
// never in the address.
Result<bool, ProviderError> probe_provider(ProviderKind kind, const ProviderEntry& entry,
                                           const EnvLookup& env);

}  // namespace velk::core
