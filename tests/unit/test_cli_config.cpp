#include "cli/commands/config.hpp"

#include <gtest/gtest.h>

namespace velk::cli {
namespace {

TEST(ConfigSet, KeysChangeExactlyTheirSetting) {
    const Painter plain(false);
    const auto applied = [&](core::VelkConfig config, const std::string& key,
                             const std::string& value) {
        EXPECT_TRUE(apply_config_setting(config, key, value, plain)) << key;
        return config;
    };
    const core::VelkConfig empty;
    for (const char* on : {"on", "true", "enabled"}) {
        core::VelkConfig off;
        off.safety.enabled = false;
        EXPECT_TRUE(applied(off, "safe_mode", on).safety.enabled) << on;
    }
    for (const char* off : {"off", "false", "disabled"}) {
        EXPECT_FALSE(applied(core::default_config(), "safety", off).safety.enabled) << off;
    }
    EXPECT_EQ(applied(empty, "provider", "").provider.active, "");

    // Absent entries are created with their creation values, which are not the built-in ones.
    EXPECT_EQ(applied(empty, "ollama.model", "qwen").providers.ollama,
              (core::ProviderEntry{"http://127.0.0.1:11434", "qwen", std::nullopt}));
    EXPECT_EQ(applied(empty, "custom.endpoint", " x ").providers.custom,
              (core::ProviderEntry{" x ", std::nullopt, std::nullopt}));
    EXPECT_EQ(applied(empty, "gemini.api_key", "k").providers.gemini,
              (core::ProviderEntry{"https://generativelanguage.googleapis.com/v1beta",
                                   "gemini-2.0-flash", "k"}));
    EXPECT_EQ(applied(empty, "velk-cloud.api_key", "").providers.velk_cloud,
              (core::ProviderEntry{"http://127.0.0.1:8080/v1", "auto", ""}));
    // An existing entry keeps its other fields.
    EXPECT_EQ(applied(core::default_config(), "ollama.endpoint", "http://o").providers.ollama,
              (core::ProviderEntry{"http://o", "llama3.2", std::nullopt}));
}

TEST(ConfigSet, RefusedKeysAndFieldsChangeNothing) {
    const Painter plain(false);
    for (const char* key : {"ollama.port", "ollama.", "custom.Model"}) {
        core::VelkConfig config;
        const auto refused = apply_config_setting(config, key, "1", plain);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().rfind("Error: Campo desconocido: ", 0), 0u);
        EXPECT_EQ(config, core::VelkConfig{}) << key;  // no entry created either
    }
    // Only the exact words name a state; anything else is refused, not read as off.
    for (const char* value : {"yes", "TRUE", "On", "0", "", " on"}) {
        core::VelkConfig config = core::default_config();
        const auto refused = apply_config_setting(config, "safety", value, plain);
        ASSERT_FALSE(refused) << value;
        EXPECT_EQ(refused.error(), "Error: Valor no valido para safety: " + std::string(value) +
                                       "\nValores: on, true, enabled, off, false, disabled\n");
        EXPECT_TRUE(config.safety.enabled) << value;
    }
    core::VelkConfig config;
    const auto unknown = apply_config_setting(config, "safety.enabled", "on", Painter(true));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(),
              "\x1b[1m\x1b[31mError:\x1b[0m Clave desconocida: safety.enabled\n"
              "Claves: provider, safety, ollama.*, custom.*, gemini.*, velk-cloud.*\n");
}

TEST(ConfigSet, OnlyEntryKeysAreMaskedInTheConfirmation) {
    EXPECT_EQ(shown_setting_value("gemini.api_key", "AIzaSyA-1234567890"), "AIz****7890");
    EXPECT_EQ(shown_setting_value("velk-cloud.api_key", "short"), "****");
    EXPECT_EQ(shown_setting_value("provider", "api_key"), "api_key");
    EXPECT_EQ(shown_setting_value("ollama.model", "a-very-long-model-name"),
              "a-very-long-model-name");
}

TEST(ConfigShow, StylesItsWords) {
    core::VelkConfig config;
    config.provider.active = "ollama";
    config.safety.enabled = false;
    config.providers.custom = core::ProviderEntry{"http://c", std::nullopt, "0123456789"};
    EXPECT_EQ(config_show_text(config, Painter(true)),
              "\n\x1b[1m\x1b[36mVELK Config\x1b[0m\n\n"
              "  \x1b[2mProvider:\x1b[0m \x1b[32mollama\x1b[0m\n"
              "  \x1b[2mSafe mode:\x1b[0m \x1b[31mdisabled\x1b[0m\n"
              "\n  \x1b[1m\x1b[37m[providers.custom]\x1b[0m\n"
              "    \x1b[2mendpoint:\x1b[0m http://c\n"
              "    \x1b[2mapi_key:\x1b[0m 012****6789\n"
              "\n");
}

}  // namespace
}  // namespace velk::cli
