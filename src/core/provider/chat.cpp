/*
 * Sends one system-plus-user question to a chat-completions endpoint and tries again when the
 * failure may pass. openai_chat builds the URL and body once, then calls attempt up to
 * k_chat_attempts times. Each attempt builds a fresh HTTP request, reading the time-out setting
 * anew, and leaves the reading of the reply to read_chat_reply through ask_provider.
 * worth_retrying decides from the error whether another attempt follows.
 */
#include "core/provider/chat.hpp"

#include <chrono>
#include <optional>
#include <thread>

#include "core/http/client.hpp"
#include "core/provider/bodies.hpp"
#include "core/provider/chat_reply.hpp"
#include "core/provider/endpoint.hpp"
#include "core/provider/exchange.hpp"

namespace velk::core {

namespace {

constexpr std::uint64_t k_default_timeout_seconds = 30;

bool worth_retrying(const ProviderError& error) {
    switch (error.kind()) {
        case ProviderError::Kind::Unreachable:
            return true;
        case ProviderError::Kind::RequestFailed:
            // A plain substring search over the error text, so these digits count wherever they
            // appear, in the status line or in the body.
            for (std::string_view marker : {"429", "500", "503"}) {
                if (error.text().find(marker) != std::string::npos) {
                    return true;
                }
            }
            return false;
        default:
            return false;
    }
}

Result<AskResponse, ProviderError> attempt(const ProviderEntry& entry, const std::string& url,
                                           const std::string& body, const EnvLookup& env) {
    // Read at every attempt, so a change between the two counts.
    HttpRequest request = http_post_json(
        url, body,
        timeout_from_setting(env(k_provider_timeout_variable), k_default_timeout_seconds));
    // Without a key no Authorization header is added.
    if (entry.api_key) {
        request.headers.push_back({"Authorization", "Bearer " + *entry.api_key, true});
    }
    return ask_provider(request, read_chat_reply, entry.api_key.value_or(""));
}

}  // namespace

std::string chat_completions_url(std::string_view endpoint, ChatFlavor flavor) {
    constexpr std::string_view k_path = "/chat/completions";
    // The query names the deployment's API version on some services; the path goes before it.
    const std::string_view base = trim_trailing_slashes(
        endpoint.substr(0, endpoint.find_first_of("?#", origin_of(endpoint).size())));
    if (base.ends_with(k_path)) {
        // The path is already complete, so the endpoint is kept with its query and fragment.
        return with_path(endpoint, "");
    }
    const bool needs_version = flavor == ChatFlavor::Ollama && !has_version_segment(base);
    return with_path(endpoint, needs_version ? "/v1" + std::string(k_path) : std::string(k_path));
}

Result<AskResponse, ProviderError> openai_chat(const ProviderEntry& entry,
                                               std::string_view system_prompt,
                                               std::string_view user_prompt, ChatFlavor flavor,
                                               const EnvLookup& env) {
    std::string model = entry.model.value_or(std::string(k_chat_default_model));
    std::string url = chat_completions_url(entry.endpoint, flavor);
    std::string body = write_openai_request(openai_request(model, system_prompt, user_prompt));
    std::optional<ProviderError> last_error;
    for (int attempt_number = 1; attempt_number <= k_chat_attempts; ++attempt_number) {
        if (attempt_number > 1) {
            // With 2 attempts, the 500 ms pause comes only before the second one.
            std::this_thread::sleep_for(std::chrono::milliseconds(k_chat_retry_pause_ms));
        }
        auto answer = attempt(entry, url, body, env);
        if (answer) {
            return answer;
        }
        last_error = std::move(answer).error();
        // A non-retryable error ends the loop at once. The loop runs at least once, so last_error
        // is always set by the time the error is returned.
        if (!worth_retrying(*last_error)) {
            break;
        }
    }
    return Unexpected(std::move(*last_error));
}

}  // namespace velk::core
