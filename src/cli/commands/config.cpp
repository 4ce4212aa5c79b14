/*
 * Reads and changes the client's configuration for the config subcommands. A fixed table of four
 * provider entries ties each key prefix to a member pointer into ProvidersSection and to the
 * values an absent entry is created with. Key parsing, the known provider names and the list of
 * accepted keys are all derived from that table. config_set loads the file, applies one setting to
 * the in-memory configuration through apply_config_setting, saves it, and only then prints the
 * confirmation followed by any warning. Reports are built as strings with a Painter, and the thin
 * command functions print them.
 */
#include "cli/commands/config.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "cli/commands/commands.hpp"
#include "cli/commands/provider_entries.hpp"
#include "cli/console.hpp"
#include "core/secrets/masking.hpp"
#include "core/text/utf8.hpp"
#include "core/text/visible_controls.hpp"
#include "platform/environment.hpp"

namespace velk::cli {

namespace {

using fmt::terminal_color;

// The entry a prefixed key addresses, and the values an absent entry is created with (not the
// built-in configuration's: a created ollama entry has no model). The names are the providers
// velk-api knows.
struct EntryKey {
    // Prefix before the dot in a setting key, and also the name listed as a known provider.
    std::string_view name;
    // Pointer to the optional entry member inside ProvidersSection, so one code path can read and
    // write any of the four entries.
    std::optional<core::ProviderEntry> core::ProvidersSection::*entry;
    // Endpoint, model and key that a new entry starts with; the endpoint is filled for all four,
    // the model only for gemini and velk-cloud.
    core::ProviderEntry created;
};

// Function-local static, so the table, whose gemini endpoint is built as a std::string, is made
// once on first use. Its order fixes the order of known_provider_names and config_setting_keys.
const std::array<EntryKey, 4>& entry_keys() {
    static const std::array<EntryKey, 4> k_keys{{
        {"ollama", &core::ProvidersSection::ollama, {"http://127.0.0.1:11434", {}, {}}},
        {"custom", &core::ProvidersSection::custom, {"http://127.0.0.1:8000/v1", {}, {}}},
        {"gemini",
         &core::ProvidersSection::gemini,
         {std::string(core::k_gemini_endpoint), "gemini-2.0-flash", {}}},
        {"velk-cloud",
         &core::ProvidersSection::velk_cloud,
         {"http://127.0.0.1:8080/v1", "auto", {}}},
    }};
    return k_keys;
}

// Fields that config_setting_keys pairs with each entry prefix; set_provider_field accepts the
// same three words.
constexpr std::array<std::string_view, 3> k_entry_fields = {"endpoint", "model", "api_key"};
// Exact, case-sensitive words: "ON" or "yes" match neither list and are refused.
constexpr std::array<std::string_view, 3> k_safety_on = {"on", "true", "enabled"};
constexpr std::array<std::string_view, 3> k_safety_off = {"off", "false", "disabled"};

const EntryKey* entry_key_for(std::string_view key) {
    for (const EntryKey& candidate : entry_keys()) {
        // Matches only when the name is directly followed by a dot: "gemini.model" gives gemini,
        // while "gemini" or "geminix.model" give nullptr. "ollama." matches with an empty field,
        // which set_provider_field then refuses.
        if (key.starts_with(candidate.name) && key.substr(candidate.name.size()).starts_with('.')) {
            return &candidate;
        }
    }
    return nullptr;
}

bool is_one_of(std::string_view value, const std::array<std::string_view, 3>& words) {
    return std::find(words.begin(), words.end(), value) != words.end();
}

// Joins with ", " and no trailing separator: {"a", "b"} gives "a, b", and an empty list gives an
// empty string.
std::string listed(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        text += (text.empty() ? "" : ", ") + word;
    }
    return text;
}

// Only the label is dimmed; the value is inserted as given, so callers pass text that is already
// painted or made visible.
std::string label_line(std::string_view indent, std::string_view label, std::string_view value,
                       const Painter& out) {
    return std::string(indent) + out.paint(label, look::dim()) + " " + std::string(value) + "\n";
}

}  // namespace

std::string config_show_text(const core::VelkConfig& config, const Painter& out) {
    std::string text = "\n" + out.paint("VELK Config", look::bold(terminal_color::cyan)) + "\n\n";
    text += label_line("  ", "Provider:",
                       out.paint(core::make_controls_visible(config.provider.active),
                                 look::fg(terminal_color::green)),
                       out);
    text += label_line("  ", "Safe mode:",
                       config.safety.enabled ? out.paint("enabled", look::fg(terminal_color::green))
                                             : out.paint("disabled", look::fg(terminal_color::red)),
                       out);
    // One block per entry that present_entries yields for this configuration.
    for (const NamedEntry& named : present_entries(config.providers)) {
        const core::ProviderEntry& entry = *named.entry;
        text += "\n  " +
                out.paint("[providers." + std::string(named.name) + "]",
                          look::bold(terminal_color::white)) +
                "\n";
        text += label_line("    ", "endpoint:", shown_endpoint(entry.endpoint), out);
        if (entry.model) {
            text += label_line("    ", "model:", core::make_controls_visible(*entry.model), out);
        }
        // The ollama block never shows a key even when one is stored; other keys pass through
        // mask_value before control characters are made visible.
        if (entry.api_key && named.name != "ollama") {
            text += label_line("    ", "api_key:",
                               core::make_controls_visible(core::mask_value(*entry.api_key)), out);
        }
    }
    text += "\n";
    return text;
}

// Assigns in place with no check of the value itself; an empty value is stored as an empty string.
Result<void, std::string> set_provider_field(core::ProviderEntry& entry, const std::string& field,
                                             const std::string& value, const Painter& err) {
    if (field == "endpoint") {
        entry.endpoint = value;
    } else if (field == "model") {
        entry.model = value;
    } else if (field == "api_key") {
        entry.api_key = value;
    } else {
        return Unexpected(error_word(err) +
                          " Campo desconocido: " + core::make_controls_visible(field) + "\n");
    }
    return {};
}

Result<std::string, std::string> apply_config_setting(core::VelkConfig& config,
                                                      const std::string& key,
                                                      const std::string& value,
                                                      const Painter& err) {
    // Both spellings address the same safety flag.
    if (key == "safety" || key == "safe_mode") {
        // Only the words that name a state: a typo or "yes" must never switch safety off.
        if (!is_one_of(value, k_safety_on) && !is_one_of(value, k_safety_off)) {
            return Unexpected(error_word(err) + " Valor no valido para " + key + ": " +
                              core::make_controls_visible(value) +
                              "\nValores: " + listed(safety_words()) + "\n");
        }
        // The guard above leaves only listed words, so membership in the on-list decides:
        // "disabled" gives false.
        config.safety.enabled = is_one_of(value, k_safety_on);
        // An empty success string means no warning follows the confirmation.
        return std::string();
    }
    if (key == "provider") {
        // Assigned before the name check, so an unknown name is still kept and only adds a
        // warning.
        config.provider.active = value;
        const auto known = known_provider_names();
        if (std::find(known.begin(), known.end(), value) != known.end()) {
            return std::string();
        }
        return warn_word(err) + " '" + core::make_controls_visible(value) +
               "' no es un proveedor conocido (" + listed(known) +
               "): velk-api respondera con su tabla de respuestas integrada.\n";
    }
    // Anything that is neither a top-level key nor a dotted entry key is refused before the
    // configuration is touched.
    const EntryKey* addressed = entry_key_for(key);
    if (addressed == nullptr) {
        return Unexpected(error_word(err) +
                          " Clave desconocida: " + core::make_controls_visible(key) +
                          "\nClaves: provider, safety, ollama.*, custom.*, gemini.*, "
                          "velk-cloud.*\n");
    }
    // The entry is created on a copy, so a refused field leaves the configuration untouched.
    std::optional<core::ProviderEntry> entry = config.providers.*(addressed->entry);
    if (!entry) {
        entry = addressed->created;
    }
    // Everything after the prefix and its dot: "velk-cloud.api_key" gives "api_key", while
    // "custom.model.x" gives "model.x", which is refused.
    const std::string field = key.substr(addressed->name.size() + 1);
    if (auto set = set_provider_field(*entry, field, value, err); !set) {
        return Unexpected(set.error());
    }
    // Written back only after the field was accepted, which makes a created entry present from now
    // on.
    config.providers.*(addressed->entry) = std::move(entry);
    return std::string();
}

// Same order as the table: ollama, custom, gemini, velk-cloud.
std::vector<std::string> known_provider_names() {
    std::vector<std::string> names;
    for (const EntryKey& key : entry_keys()) {
        names.emplace_back(key.name);
    }
    return names;
}

// Two top-level keys plus four entries times three fields, fourteen keys in all; safe_mode is
// accepted by apply_config_setting but not listed here.
std::vector<std::string> config_setting_keys() {
    std::vector<std::string> keys = {"provider", "safety"};
    for (const EntryKey& key : entry_keys()) {
        for (std::string_view field : k_entry_fields) {
            keys.push_back(std::string(key.name) + "." + std::string(field));
        }
    }
    return keys;
}

// On-words first, then off-words; the refusal message for a bad safety value lists them in this
// order.
std::vector<std::string> safety_words() {
    std::vector<std::string> words(k_safety_on.begin(), k_safety_on.end());
    words.insert(words.end(), k_safety_off.begin(), k_safety_off.end());
    return words;
}

std::string shown_setting_value(const std::string& key, const std::string& value) {
    const EntryKey* addressed = entry_key_for(key);
    // Only an entry's api_key is masked; a top-level key or another field is returned as typed.
    // The nullptr check guarantees the prefix and dot exist before substr.
    const bool is_key = addressed != nullptr && key.substr(addressed->name.size() + 1) == "api_key";
    return is_key ? core::mask_value(value) : value;
}

// Shows config_or_default's result, so the report appears even when no file loads.
void config_show() {
    const EnvLookup env = platform::process_environment();
    print_to(stdout, config_show_text(config_or_default(env), Painter::for_stdout(env)));
}

// Prints the path without checking that a file exists there; only a path that cannot be determined
// is an error.
void config_path_command() {
    const EnvLookup env = platform::process_environment();
    if (auto path = core::config_path(env)) {
        print_to(stdout, core::path_text(*path) + "\n");
        return;
    }
    print_to(stderr, error_word(Painter::for_stderr(env)) + " No se pudo determinar la ruta.\n");
}

void config_set(const std::string& key, const std::string& value) {
    const EnvLookup env = platform::process_environment();
    const Painter err = Painter::for_stderr(env);
    auto loaded = core::load_config(env);
    // No folder: go on with the built-in configuration and let the save report it. A file that
    // exists but cannot be used is never written over.
    if (!loaded && loaded.error().kind() != core::ConfigError::Kind::NotFound) {
        print_to(stderr, error_word(err) + " " +
                             core::make_controls_visible(core::to_string(loaded.error())) + "\n");
        return;
    }
    // NotFound is the only error that reaches this point, and it falls back to the built-in
    // configuration.
    core::VelkConfig config = loaded ? std::move(loaded).value() : core::default_config();
    // A refused setting returns before the save, so the file on disk stays as it was.
    auto applied = apply_config_setting(config, key, value, err);
    if (!applied) {
        print_to(stderr, applied.error());
        return;
    }
    if (auto saved = core::save_config(config, env); !saved) {
        print_to(stderr, error_word(err) + " " +
                             core::make_controls_visible(core::to_string(saved.error())) + "\n");
        return;
    }
    // Confirmation on standard output, with the value masked only for api_key keys.
    print_to(stdout, ok_word(Painter::for_stdout(env)) + " " + core::make_controls_visible(key) +
                         " = " + core::make_controls_visible(shown_setting_value(key, value)) +
                         "\n");
    // The warning, if any, goes to standard error after the confirmation; with no warning this
    // prints the empty string.
    print_to(stderr, *applied);
}

}  // namespace velk::cli
