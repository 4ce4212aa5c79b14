#include "core/provider/probe.hpp"

#include <chrono>

#include "core/http/client.hpp"
#include "core/provider/endpoint.hpp"
#include "core/provider/gemini_host.hpp"

namespace velk::core {

std::string probe_url(ProviderKind kind, const ProviderEntry& entry, const EnvLookup& env) {
    switch (kind) {
        case ProviderKind::Ollama:
            // The entry may name Ollama's versioned chat-completions API, as the chat call
            // accepts; the model list is Ollama's own API, at the root beside it.
            return std::string(without_trailing_version(entry.endpoint)) + "/api/tags";
        case ProviderKind::Custom:
        case ProviderKind::Cloud:
            return std::string(trim_trailing_slashes(entry.endpoint)) + "/health";
        case ProviderKind::Gemini:
            break;
    }
    return gemini_base_url(env) + "/v1beta/models";
}

Result<bool, ProviderError> probe_provider(ProviderKind kind, const ProviderEntry& entry,
                                           const EnvLookup& env) {
    HttpRequest request =
        http_get(probe_url(kind, entry, env), std::chrono::seconds(k_probe_timeout_seconds));
    if (kind == ProviderKind::Gemini) {
        request.headers.push_back(
            {std::string(k_gemini_key_header), entry.api_key.value_or(""), true});
    }
    // The status decides: the body is never read, however long it is or however slowly it comes.
    request.head_only = true;
    auto response = http_send(request);
    if (!response) {
        return Unexpected(ProviderError::unreachable(std::move(response).error().text));
    }
    return http_is_success(response->status);
}

}  // namespace velk::core
