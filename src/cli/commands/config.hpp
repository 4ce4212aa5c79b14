#pragma once

// velk config show, path and set: the configuration in effect, where its file lives, and the one
// command that changes it.

#include <string>
#include <vector>

#include "base/result.hpp"
#include "cli/style.hpp"
#include "core/config/config.hpp"

namespace velk::cli {

// The config show report: header, active provider, safe mode, then one block per present entry
// (ollama, custom, gemini, velk-cloud) with its key masked; ollama's block never shows a key.
std::string config_show_text(const core::VelkConfig& config, const Painter& out);

// Sets `field` ("endpoint", "model" or "api_key") of `entry` to `value`. Any other field, the
// empty one too, is refused with the "Campo desconocido" line, styled by `err`.
Result<void, std::string> set_provider_field(core::ProviderEntry& entry, const std::string& field,
                                             const std::string& value, const Painter& err);

// Changes `config` as config set does for `key` and `value`: provider, safety/safe_mode (one of
// safety_words), or a field of an entry (created with its creation values when absent). Gives
// the warning to print after the confirmation (empty when none): a provider name velk-api does
// not know is kept, and said to be answered from the built-in table. An unknown key or field,
// or a safety value that names no state, leaves `config` as it was and gives the error lines.
// Both are styled by `err`.
Result<std::string, std::string> apply_config_setting(core::VelkConfig& config,
                                                      const std::string& key,
                                                      const std::string& value, const Painter& err);

// The providers velk-api knows by name: ollama, custom, gemini, velk-cloud.
std::vector<std::string> known_provider_names();

// The keys config set takes: provider, safety and each field of each provider entry.
std::vector<std::string> config_setting_keys();

// The values safety takes: "on", "true", "enabled", then "off", "false", "disabled" (exact).
std::vector<std::string> safety_words();

// The value as the confirmation line shows it: an entry's api_key masked, anything else as typed.
std::string shown_setting_value(const std::string& key, const std::string& value);

}  // namespace velk::cli
