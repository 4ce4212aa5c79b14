#include "cli/commands/provider_entries.hpp"

#include "core/http/address_masking.hpp"
#include "core/text/visible_controls.hpp"

namespace velk::cli {

std::vector<NamedEntry> present_entries(const core::ProvidersSection& providers) {
    const NamedEntry all[] = {
        {"ollama", providers.ollama ? &*providers.ollama : nullptr},
        {"custom", providers.custom ? &*providers.custom : nullptr},
        {"gemini", providers.gemini ? &*providers.gemini : nullptr},
        {"velk-cloud", providers.velk_cloud ? &*providers.velk_cloud : nullptr},
    };
    std::vector<NamedEntry> present;
    for (const NamedEntry& named : all) {
        if (named.entry != nullptr) {
            present.push_back(named);
        }
    }
    return present;
}

std::string shown_endpoint(std::string_view endpoint) {
    return core::make_controls_visible(core::mask_endpoint(endpoint));
}

core::VelkConfig config_or_default(const EnvLookup& env) {
    return core::load_config(env).value_or(core::default_config());
}

}  // namespace velk::cli
