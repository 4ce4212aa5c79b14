#pragma once

// The provider entries as the reports show them: the present ones, in the order ollama, custom,
// gemini, velk-cloud (not the order of the file).

#include <optional>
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
// configuration. A file that is there but cannot be read, or that another user could have
// written, is not used, and its error goes to standard error first ("Error: failed to read
// config: ...", naming the file and the fix); any other failure stands the built-in one in
// silently. Absent, after the error, when `refuse_unreadable`: a probe then sends nothing.
std::optional<core::VelkConfig> config_or_default(const EnvLookup& env, bool refuse_unreadable);
core::VelkConfig config_or_default(const EnvLookup& env);

}  // namespace velk::cli
