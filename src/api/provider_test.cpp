/*
 * Answers a provider test in stages. test_provider loads the current configuration,
 * resolve_probe_target turns the provider name into either a probe target or an immediate error
 * answer, the injected probe runs against that target, and probe_answer turns the outcome into a
 * status and message. unauthorized_test_response serves requests refused before any of this.
 */
#include "api/provider_test.hpp"

#include <spdlog/logger.h>

#include "api/current_config.hpp"
#include "api/gate.hpp"
#include "core/http/address_masking.hpp"

namespace velk::api {

std::variant<ProbeTarget, ProviderTestResponse> resolve_probe_target(
    const ProviderTestRequest& request, const core::VelkConfig& config) {
    // If the request names no provider, the configuration's active provider is tested.
    std::string name = request.provider ? *request.provider : config.provider.active;
    auto target = core::probe_target_for(name, config);
    if (target) {
        return std::move(target).value();
    }
    // Only a missing custom entry gets its own answer; every other refusal from probe_target_for
    // is reported as an unknown provider.
    if (target.error() == core::ProbeRefusal::CustomNotConfigured) {
        return ProviderTestResponse{std::move(name), "not configured", "error",
                                    "Provider 'custom' not configured"};
    }
    return ProviderTestResponse{std::move(name), "unknown", "error", "Unknown provider"};
}

ProviderTestResponse unauthorized_test_response(const ProviderTestRequest& request) {
    // The name is echoed exactly as the request gave it, or empty; the endpoint field stays empty.
    return ProviderTestResponse{request.provider.value_or(""), "", "error",
                                std::string(k_unauthorized_text)};
}

ProviderTestResponse probe_answer(const ProbeTarget& target,
                                  const Result<bool, core::ProviderError>& outcome) {
    // There are three outcomes. A probe error means "unreachable" with the error's text, true
    // means "reachable", and false means "unhealthy".
    ProviderTestResponse answer{target.name, core::mask_endpoint(target.entry.endpoint), {}, {}};
    if (!outcome) {
        answer.status = "unreachable";
        answer.message = "Error: " + core::to_string(outcome.error());
    } else if (*outcome) {
        answer.status = "reachable";
        answer.message = "Provider is healthy and responding";
    } else {
        answer.status = "unhealthy";
        answer.message = "Provider responded but may not be healthy";
    }
    return answer;
}

ProviderTestResponse test_provider(const ProviderTestRequest& request, const EnvLookup& env,
                                   const Probe& probe, spdlog::logger& logger) {
    const auto config = current_config(env);
    if (!config) {
        logger.error("{}", config.error());
        // The configuration's error text goes to both the log and the client.
        return ProviderTestResponse{request.provider.value_or(""), "", "error", config.error()};
    }
    auto target = resolve_probe_target(request, *config);
    // A name that could not be resolved is answered as is, and nothing is probed.
    if (auto* answer = std::get_if<ProviderTestResponse>(&target)) {
        return std::move(*answer);
    }
    const auto& chosen = std::get<ProbeTarget>(target);
    return probe_answer(chosen, probe(chosen.kind, chosen.entry));
}

}  // namespace velk::api
