#include "core/provider/probe.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/http/client.hpp"
#include "core/provider/endpoint.hpp"
#include "core/provider/gemini_host.hpp"

namespace velk::core {

std::vector<std::string> probe_urls(ProviderKind kind, const ProviderEntry& entry,
                                    const EnvLookup& env) {
    switch (kind) {
        case ProviderKind::Ollama:
            // The entry may name Ollama's versioned chat-completions API, as the chat call
            // accepts; the model list is Ollama's own API, at the root beside it.
            return {with_path(without_trailing_version(entry.endpoint), "/api/tags")};
        case ProviderKind::Custom:
        case ProviderKind::Cloud: {
            // Servers keep their health check beside the API or at the root, and OpenAI-style
            // services have none but answer the model list.
            std::vector<std::string> urls = {with_path(entry.endpoint, "/health"),
                                             std::string(origin_of(entry.endpoint)) + "/health",
                                             with_path(entry.endpoint, "/models")};
            if (urls[1] == urls[0]) {
                urls.erase(urls.begin() + 1);
            }
            return urls;
        }
        case ProviderKind::Gemini:
            break;
    }
    return {gemini_base_url(env) + "/v1beta/models"};
}

std::string probe_url(ProviderKind kind, const ProviderEntry& entry, const EnvLookup& env) {
    return probe_urls(kind, entry, env).front();
}

std::string probed_address(ProviderKind kind, const ProviderEntry& entry, const EnvLookup& env) {
    if (kind == ProviderKind::Gemini) {
        return gemini_base_url(env) + "/v1beta";
    }
    return entry.endpoint;
}

Result<bool, ProviderError> probe_provider(ProviderKind kind, const ProviderEntry& entry,
                                           const EnvLookup& env) {
    // One budget for the whole probe, whichever of its addresses answer.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(k_probe_timeout_seconds);
    for (std::string& url : probe_urls(kind, entry, env)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        HttpRequest request =
            http_get(std::move(url), std::max(left, std::chrono::milliseconds(0)));
        if (kind == ProviderKind::Gemini) {
            request.headers.push_back(
                {std::string(k_gemini_key_header), entry.api_key.value_or(""), true});
        }
        // The status decides: the body is never read, however long it is or however slowly it
        // comes.
        request.head_only = true;
        auto response = http_send(request);
        if (!response) {
            return Unexpected(ProviderError::unreachable(std::move(response).error().text));
        }
        if (http_is_success(response->status)) {
            return true;
        }
    }
    return false;
}

}  // namespace velk::core
