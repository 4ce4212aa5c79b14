#pragma once

// The per-user configuration that both programs share: which provider is active, up to four
// provider entries and safe mode. It lives in `config.toml` in the configuration folder and is
// read again at every use; nothing here keeps state between calls.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/env_lookup.hpp"
#include "base/result.hpp"
#include "core/errors/kinded_error.hpp"

namespace velk::core {

// Connection settings of one provider. An absent field differs from an empty one.
struct ProviderEntry {
    std::string endpoint;
    std::optional<std::string> model;
    std::optional<std::string> api_key;

    bool operator==(const ProviderEntry&) const = default;
};

// Which provider is active; its users compare the name as exact text.
struct ProviderSection {
    std::string active;

    bool operator==(const ProviderSection&) const = default;
};

// The four named provider entries; an absent entry is not an entry with empty fields.
struct ProvidersSection {
    std::optional<ProviderEntry> ollama;
    std::optional<ProviderEntry> custom;
    std::optional<ProviderEntry> velk_cloud;  // TOML key "velk-cloud"
    std::optional<ProviderEntry> gemini;

    bool operator==(const ProvidersSection&) const = default;
};

struct SafetySection {
    bool enabled = true;

    bool operator==(const SafetySection&) const = default;
};

// The configuration record. A default-constructed one is what an empty file reads as
// (empty active name, no entries, safe mode on), not the built-in configuration.
struct VelkConfig {
    ProviderSection provider;
    ProvidersSection providers;
    SafetySection safety;

    bool operator==(const VelkConfig&) const = default;
};

// Base address of the public Gemini API, as the built-in gemini entry holds it.
inline constexpr std::string_view k_gemini_endpoint =
    "https://generativelanguage.googleapis.com/v1beta";

// The held text of a NotFound error, and of a Write error for the same cause.
inline constexpr std::string_view k_no_config_dir_text = "unable to determine config directory";

enum class ConfigErrorKind : std::uint8_t {
    NotFound = 0,  // the configuration folder cannot be determined (load_config)
    Read = 1,      // the file exists but cannot be read as UTF-8 text
    Parse = 2,     // the text is not TOML or does not map onto the record
    Write = 3,     // save_config failed at any step
};

// The fixed prefix of a kind's message, ending in a blank ("failed to read config: ").
std::string_view config_error_prefix(ConfigErrorKind kind);

// Failure of loading or saving the configuration: one kind and the text it holds.
class ConfigError : public KindedError<ConfigError, ConfigErrorKind> {
public:
    static ConfigError not_found(std::string text) { return {Kind::NotFound, std::move(text)}; }
    static ConfigError read(std::string text) { return {Kind::Read, std::move(text)}; }
    static ConfigError parse(std::string text) { return {Kind::Parse, std::move(text)}; }
    static ConfigError write(std::string text) { return {Kind::Write, std::move(text)}; }
    static std::string_view prefix(Kind kind) { return config_error_prefix(kind); }

private:
    ConfigError(Kind kind, std::string text) : KindedError(kind, std::move(text)) {}
};

// Writes the message (prefix immediately followed by the held text, nothing added) to `out`
// and returns the iterator past it. Fails only as the output itself fails.
template <typename OutputIt>
OutputIt config_error_message(const ConfigError& error, OutputIt out) {
    return write_error_message(error, out);
}

// The configuration folder: the roaming application-data folder joined with "velk"; absent
// when that folder cannot be determined. Creates nothing.
std::optional<std::filesystem::path> config_dir(const EnvLookup& env);

// `config.toml` in the configuration folder; absent exactly when config_dir is.
std::optional<std::filesystem::path> config_path(const EnvLookup& env);

// The built-in configuration that stands in when there is no file.
VelkConfig default_config();

// Reads the configuration file. A missing file is a success with default_config(); a file
// that exists is used as written. Fails with NotFound (no folder), Read (not readable as
// UTF-8 text) or Parse (not TOML, or not the record's shape).
Result<VelkConfig, ConfigError> load_config(const EnvLookup& env);

// Writes the whole record to the configuration file, creating the folder (owner-only) when
// it is missing. The file is replaced atomically and is owner-only from its first byte, so a
// failure leaves the previous content in place. Every failure is a Write error.
Result<void, ConfigError> save_config(const VelkConfig& config, const EnvLookup& env);

}  // namespace velk::core
