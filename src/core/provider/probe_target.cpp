#include "core/provider/probe_target.hpp"

#include <utility>

namespace velk::core {

namespace {

// The built-in probe entries carry only the endpoint of the built-in configuration's entry.
ProbeTarget target_for(std::string name, ProviderKind kind,
                       const std::optional<ProviderEntry>& configured,
                       const std::optional<ProviderEntry>& built_in) {
    if (configured) {
        return {std::move(name), kind, *configured};
    }
    return {
        std::move(name), kind,
        ProviderEntry{built_in ? built_in->endpoint : std::string(), std::nullopt, std::nullopt}};
}

}  // namespace

Result<ProbeTarget, ProbeRefusal> probe_target_for(std::string name, const VelkConfig& config) {
    const ProvidersSection& configured = config.providers;
    const ProvidersSection built_in = default_config().providers;
    if (name == "velk-cloud") {
        return target_for(std::move(name), ProviderKind::Cloud, configured.velk_cloud,
                          built_in.velk_cloud);
    }
    if (name == "ollama") {
        return target_for(std::move(name), ProviderKind::Ollama, configured.ollama,
                          built_in.ollama);
    }
    if (name == "gemini") {
        return target_for(std::move(name), ProviderKind::Gemini, configured.gemini,
                          built_in.gemini);
    }
    if (name == "custom") {
        if (configured.custom) {
            return ProbeTarget{std::move(name), ProviderKind::Custom, *configured.custom};
        }
        return Unexpected(ProbeRefusal::CustomNotConfigured);
    }
    return Unexpected(ProbeRefusal::UnknownProvider);
}

}  // namespace velk::core
