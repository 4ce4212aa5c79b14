#include "core/provider/gemini.hpp"

#include <chrono>

#include "core/provider/bodies.hpp"
#include "core/provider/exchange.hpp"
#include "core/provider/gemini_reply.hpp"

namespace velk::core {

std::string gemini_generate_url(std::string_view model, const EnvLookup& env) {
    // The API names its models "models/NAME", and people copy the name as it lists them.
    if (model.starts_with("models/")) {
        model.remove_prefix(7);
    }
    return gemini_base_url(env) + "/v1beta/models/" + std::string(model) + ":generateContent";
}

Result<AskResponse, ProviderError> gemini_chat(const ProviderEntry& entry,
                                               std::string_view system_prompt,
                                               std::string_view user_prompt, const EnvLookup& env) {
    if (!entry.api_key) {
        return Unexpected(ProviderError::not_configured("gemini api_key not set"));
    }
    std::string model = entry.model.value_or(std::string(k_gemini_default_model));
    HttpRequest request =
        http_post_json(gemini_generate_url(model, env),
                       write_gemini_request(gemini_request(system_prompt, user_prompt)),
                       std::chrono::seconds(k_gemini_timeout_seconds));
    request.headers.push_back({std::string(k_gemini_key_header), *entry.api_key, true});
    return ask_provider(request, read_gemini_reply, *entry.api_key);
}

}  // namespace velk::core
