#include "cli/commands/provider_entries.hpp"

#include <cstdio>

#include "cli/console.hpp"
#include "cli/style.hpp"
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

std::optional<core::VelkConfig> config_or_default(const EnvLookup& env, bool refuse_unreadable) {
    auto loaded = core::load_config(env);
    if (loaded) {
        return std::move(loaded).value();
    }
    if (loaded.error().kind() == core::ConfigError::Kind::Read) {
        print_to(stderr, error_word(Painter::for_stderr(env)) + " " +
                             core::make_controls_visible(core::to_string(loaded.error())) + "\n");
        if (refuse_unreadable) {
            return std::nullopt;
        }
    }
    return core::default_config();
}

core::VelkConfig config_or_default(const EnvLookup& env) {
    return *config_or_default(env, false);
}

}  // namespace velk::cli
