#include "core/config/config.hpp"

#include "core/config/config_folder.hpp"
#include "core/config/toml_mapping.hpp"
#include "core/text/utf8.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"

namespace velk::core {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_folder_name = "velk";
constexpr std::string_view k_file_name = "config.toml";

}  // namespace

std::string_view config_error_prefix(ConfigErrorKind kind) {
    switch (kind) {
        case ConfigError::Kind::NotFound:
            return "config file not found at ";
        case ConfigError::Kind::Read:
            return "failed to read config: ";
        case ConfigError::Kind::Parse:
            return "failed to parse config: ";
        case ConfigError::Kind::Write:
            return "failed to write config: ";
    }
    return {};
}

std::optional<fs::path> config_dir(const EnvLookup& env) {
    if (auto base = platform::roaming_app_data_dir(env)) {
        return *base / k_folder_name;
    }
    return std::nullopt;
}

std::optional<fs::path> config_path(const EnvLookup& env) {
    if (auto dir = config_dir(env)) {
        return *dir / k_file_name;
    }
    return std::nullopt;
}

VelkConfig default_config() {
    VelkConfig config;
    config.provider.active = "gemini";
    config.providers.ollama = ProviderEntry{"http://127.0.0.1:11434", "llama3.2", std::nullopt};
    config.providers.velk_cloud = ProviderEntry{"http://127.0.0.1:8080/v1", "auto", std::nullopt};
    config.providers.gemini =
        ProviderEntry{std::string(k_gemini_endpoint), "gemini-2.0-flash", std::nullopt};
    config.safety.enabled = true;
    return config;
}

Result<VelkConfig, ConfigError> load_config(const EnvLookup& env) {
    const auto path = config_path(env);
    if (!path) {
        return Unexpected(ConfigError::not_found(std::string(k_no_config_dir_text)));
    }
    // Only a missing file means "no file": anything that exists but cannot be used, or that
    // another user could have written, is reported, so config set never writes over it and no
    // question goes where someone else said.
    auto read = read_config_file(path->parent_path(), k_file_name, false, env);
    if (!read) {
        return Unexpected(ConfigError::read(std::move(read).error().text));
    }
    if (!*read) {
        return default_config();
    }
    const std::string& text = **read;
    if (!is_valid_utf8(text)) {
        return Unexpected(ConfigError::read(std::string("stream is not valid UTF-8")));
    }
    auto config = parse_config_text(text);
    if (!config) {
        return Unexpected(ConfigError::parse(std::move(config).error()));
    }
    return std::move(config).value();
}

Result<void, ConfigError> save_config(const VelkConfig& config, const EnvLookup& env) {
    const auto dir = config_dir(env);
    if (!dir) {
        return Unexpected(ConfigError::write(std::string(k_no_config_dir_text)));
    }
    // The folder stands even when the record cannot be written, as it does after a save.
    if (auto created = platform::create_private_dirs(*dir); !created) {
        return Unexpected(ConfigError::write(std::move(created).error()));
    }
    auto text = serialize_config(config);
    if (!text) {
        return Unexpected(ConfigError::write(std::move(text).error()));
    }
    if (auto written = write_config_file(*dir, k_file_name, *text); !written) {
        return Unexpected(ConfigError::write(std::move(written).error()));
    }
    return {};
}

}  // namespace velk::core
