#pragma once

// The provider entries as the reports show them: the present ones, in the order ollama, custom,
// gemini, velk-cloud (not the order of the file).

#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.hpp"

namespace velk::cli {

struct NamedEntry {
    std::string_view name;  // the key of the providers table ("velk-cloud" with its dash)
    const core::ProviderEntry* entry;
};

std::vector<NamedEntry> present_entries(const core::ProvidersSection& providers);

// An endpoint as the reports show it: masked as velk-api's log shows addresses, so that a
// secret put there never reaches the screen, and its controls made visible.
std::string shown_endpoint(std::string_view endpoint);

// The configuration in effect for the read-only commands: the file, else the built-in
// configuration, silently, on any failure.
core::VelkConfig config_or_default(const EnvLookup& env);

}  // namespace velk::cli
