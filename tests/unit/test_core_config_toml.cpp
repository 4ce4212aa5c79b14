#include "core/config/toml_mapping.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::core {
namespace {

using namespace std::string_literals;

ProviderEntry entry(std::string endpoint, std::optional<std::string> model = std::nullopt,
                    std::optional<std::string> api_key = std::nullopt) {
    return {std::move(endpoint), std::move(model), std::move(api_key)};
}

VelkConfig with_active(std::string active) {
    VelkConfig config;
    config.provider.active = std::move(active);
    return config;
}

VelkConfig with_safety(bool enabled) {
    VelkConfig config;
    config.safety.enabled = enabled;
    return config;
}

VelkConfig with_ollama(ProviderEntry ollama) {
    VelkConfig config;
    config.providers.ollama = std::move(ollama);
    return config;
}

struct ReadCase {
    const char* name;
    std::string text;
    VelkConfig expected;
};

TEST(ConfigTomlRead, MapsEveryShapeOntoTheRecord) {
    VelkConfig four_entries;
    four_entries.providers = {entry("o", "", ""), entry("c", "m", "k"), entry("v", "a", "b"),
                              entry("g", "x", "y")};
    VelkConfig cloud_only;
    cloud_only.providers.velk_cloud = entry("http://cloud", std::nullopt, "secret");
    VelkConfig full;
    full.provider.active = "custom";
    full.providers.custom = entry("http://c/v1", "gpt", "sk");
    full.providers.gemini = entry("https://g");
    full.safety.enabled = false;

    const std::vector<ReadCase> cases = {
        {"empty text", "", VelkConfig{}},
        {"provider table without keys", "[provider]\n", with_active("velk-cloud")},
        {"provider as empty inline table", "provider = {}\n", with_active("velk-cloud")},
        {"provider as empty array", "provider = []\n", with_active("velk-cloud")},
        {"provider as array of one string", "provider = [\"ollama\"]\n", with_active("ollama")},
        {"empty active stays empty", "[provider]\nactive = \"\"\n", with_active("")},
        {"safety as array holding false", "safety = [false]\n", with_safety(false)},
        {"safety as empty array", "safety = []\n", with_safety(true)},
        {"safety table without keys", "[safety]\n", with_safety(true)},
        {"elements after the last field are ignored", "safety = [false, 3, {a = 1}]\n",
         with_safety(false)},
        {"entry as array of three strings", "providers.ollama = [\"e\", \"\", \"k\"]\n",
         with_ollama(entry("e", "", "k"))},
        {"empty model and key stay present",
         "[providers.ollama]\nendpoint = \"e\"\nmodel = \"\"\napi_key = \"\"\n",
         with_ollama(entry("e", "", ""))},
        {"providers as array of four entries",
         "providers = [[\"o\", \"\", \"\"], {endpoint = \"c\", model = \"m\", api_key = \"k\"}, "
         "[\"v\", \"a\", \"b\", \"extra\"], {endpoint = \"g\", model = \"x\", api_key = \"y\"}, "
         "\"ignored\"]\n",
         four_entries},
        {"dashed velk-cloud key, dotted keys",
         "providers.velk-cloud.endpoint = \"http://cloud\"\n"
         "providers.velk-cloud.api_key = \"secret\"\n",
         cloud_only},
        {"inline tables and headers alike",
         "safety = { enabled = false }\n[provider]\nactive = \"custom\"\n"
         "[providers]\ncustom = { endpoint = \"http://c/v1\", model = \"gpt\", api_key = \"sk\" }\n"
         "[providers.gemini]\nendpoint = \"https://g\"\n",
         full},
        {"underscore and capitals are other keys",
         "[Provider]\nactive = \"x\"\n[providers.velk_cloud]\nendpoint = 1\n"
         "[providers.Ollama]\n[safety]\nEnabled = false\n",
         VelkConfig{}},
        {"unknown keys of any kind at every level",
         "top = 1\n[provider]\nactive = \"a\"\nextra = [1, \"x\", {deep = {deeper = true}}]\n"
         "[providers]\nmistral = { endpoint = 5 }\n[providers.ollama]\nendpoint = \"e\"\n"
         "timeout = 1979-05-27T07:32:00Z\n[providers.ollama.nested]\nx = 1.5\n"
         "[safety]\nlevel = \"max\"\n[[history]]\nitem = 1\n",
         [] {
             VelkConfig config = with_ollama(entry("e"));
             config.provider.active = "a";
             return config;
         }()},
        {"byte-order mark skipped", "\xEF\xBB\xBF[provider]\nactive = \"gemini\"\n",
         with_active("gemini")},
        {"escapes and non-ASCII text",
         "provider.active = \"a\\\"b\\\\c\\n\\u00e9 \\U0001F600 ñ\"\n",
         with_active("a\"b\\c\n\xC3\xA9 \xF0\x9F\x98\x80 \xC3\xB1")},
    };
    for (const auto& test : cases) {
        auto config = parse_config_text(test.text);
        ASSERT_TRUE(config.has_value()) << test.name << ": " << config.error();
        EXPECT_EQ(*config, test.expected) << test.name;
    }
}

struct FailCase {
    std::string text;
    std::string message;
};

TEST(ConfigTomlRead, ReportsMappingFaultsWithExactTexts) {
    const std::vector<FailCase> cases = {
        {"[providers.ollama]\nmodel = \"m\"\n",
         "missing field `endpoint` for key `providers.ollama` at line 1, column 1"},
        {"providers = { custom = {} }\n",
         "missing field `endpoint` for key `providers.custom` at line 1, column 24"},
        {"providers.ollama = [\"e\"]\n",
         "invalid length 1, expected struct ProviderEntry with 3 elements for key "
         "`providers.ollama` at line 1, column 20"},
        {"providers.ollama = [\"e\", \"m\"]\n",
         "invalid length 2, expected struct ProviderEntry with 3 elements for key "
         "`providers.ollama` at line 1, column 20"},
        {"providers = []\n",
         "invalid length 0, expected struct ProvidersSection with 4 elements for key `providers` "
         "at line 1, column 13"},
        {"safety = false\n",
         "invalid type: boolean `false`, expected struct SafetySection for key `safety` at line "
         "1, column 10"},
        {"[safety]\nenabled = \"yes\"\n",
         "invalid type: string \"yes\", expected a boolean for key `safety.enabled` at line 2, "
         "column 11"},
        {"[provider]\nactive = 5\n",
         "invalid type: integer `5`, expected a string for key `provider.active` at line 2, "
         "column 10"},
        {"[providers.gemini]\nendpoint = 2.0\n",
         "invalid type: floating point `2.0`, expected a string for key "
         "`providers.gemini.endpoint` at line 2, column 12"},
        {"[providers.gemini]\nendpoint = -1.5e300\n",
         "invalid type: floating point `-1.5e+300`, expected a string for key "
         "`providers.gemini.endpoint` at line 2, column 12"},
        {"[providers.gemini]\nendpoint = nan\n",
         "invalid type: floating point `NaN`, expected a string for key "
         "`providers.gemini.endpoint` at line 2, column 12"},
        {"[providers.custom]\nendpoint = \"e\"\nmodel = {}\n",
         "invalid type: map, expected a string for key `providers.custom.model` at line 3, "
         "column 9"},
        {"[providers.custom]\nendpoint = \"e\"\napi_key = []\n",
         "invalid type: sequence, expected a string for key `providers.custom.api_key` at line "
         "3, column 11"},
        {"provider = \"a\\\"b\\\\\\n\\t\\u0001\\u0000\"\n",
         "invalid type: string \"a\\\"b\\\\\\n\\t\\u{1}\\u{0}\", expected struct ProviderSection "
         "for key "
         "`provider` at line 1, column 12"},
        {"providers = true\n",
         "invalid type: boolean `true`, expected struct ProvidersSection for key `providers` at "
         "line 1, column 13"},
        {"[provider]\nactive = 1979-05-27\n",
         "invalid type: datetime `1979-05-27`, expected a string for key `provider.active` at "
         "line 2, column 10"},
        {"provider = [7]\n",
         "invalid type: integer `7`, expected a string for key `provider[0]` at line 1, column 13"},
        {"[[providers.custom]]\nendpoint = \"e\"\n",
         "invalid type: map, expected a string for key `providers.custom[0]` at line 1, column 1"},
        // A wrongly typed key is reported before a missing one.
        {"[providers.ollama]\nmodel = 1\n",
         "invalid type: integer `1`, expected a string for key `providers.ollama.model` at line "
         "2, column 9"},
        // Of two faults, the one written first is reported, whatever the keys' names.
        {"[safety]\nenabled = 1\n[provider]\nactive = 2\n",
         "invalid type: integer `1`, expected a boolean for key `safety.enabled` at line 2, "
         "column 11"},
    };
    for (const auto& test : cases) {
        auto config = parse_config_text(test.text);
        ASSERT_FALSE(config.has_value()) << test.text;
        EXPECT_EQ(config.error(), test.message) << test.text;
    }
}

TEST(ConfigTomlRead, LeavesSyntaxAndRepeatsToTheReader) {
    for (const std::string text : {
             "[provider]\nactive = \"a\"\nactive = \"b\"\n",  // key defined twice
             "[safety]\n[safety]\n",                          // table defined twice
             "[provider\n",                                   // syntax
             "\xEF\xBB\xBF\xEF\xBB\xBF[safety]\n",            // only one mark is skipped
         }) {
        auto config = parse_config_text(text);
        ASSERT_FALSE(config.has_value()) << text;
        EXPECT_NE(config.error().find(" at line "), std::string::npos) << config.error();
    }
}

TEST(ConfigTomlWrite, WritesTheBuiltInConfigurationInFileLayout) {
    auto text = serialize_config(default_config());
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text,
              "[provider]\n"
              "active = \"gemini\"\n"
              "\n"
              "[providers.ollama]\n"
              "endpoint = \"http://127.0.0.1:11434\"\n"
              "model = \"llama3.2\"\n"
              "\n"
              "[providers.velk-cloud]\n"
              "endpoint = \"http://127.0.0.1:8080/v1\"\n"
              "model = \"auto\"\n"
              "\n"
              "[providers.gemini]\n"
              "endpoint = \"https://generativelanguage.googleapis.com/v1beta\"\n"
              "model = \"gemini-2.0-flash\"\n"
              "\n"
              "[safety]\n"
              "enabled = true\n");
}

TEST(ConfigTomlWrite, WritesEntriesInRecordOrderAndAnEmptyProvidersTable) {
    VelkConfig config;
    config.providers.gemini = entry("g", std::nullopt, "k");
    config.providers.custom = entry("c", "m", "");
    config.safety.enabled = false;
    EXPECT_EQ(serialize_config(config).value(),
              "[provider]\nactive = \"\"\n\n"
              "[providers.custom]\nendpoint = \"c\"\nmodel = \"m\"\napi_key = \"\"\n\n"
              "[providers.gemini]\nendpoint = \"g\"\napi_key = \"k\"\n\n"
              "[safety]\nenabled = false\n");

    const std::string empty = serialize_config(VelkConfig{}).value();
    EXPECT_EQ(empty, "[provider]\nactive = \"\"\n\n[providers]\n\n[safety]\nenabled = true\n");
    EXPECT_EQ(parse_config_text(empty).value(), VelkConfig{});
}

TEST(ConfigTomlWrite, KeepsEveryValueOnItsOwnLine) {
    const std::string text =
        serialize_config(with_active("line one\nline two\r\n\"quoted\" 'single' \\")).value();
    EXPECT_EQ(text.substr(0, text.find("\n\n")),
              "[provider]\nactive = \"line one\\nline two\\r\\n\\\"quoted\\\" 'single' \\\\\"");
}

TEST(ConfigTomlWrite, RefusesTextsThatCouldNotBeReadBack) {
    VelkConfig config = default_config();
    config.providers.gemini->api_key = std::string("key\xFF");
    auto text = serialize_config(config);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error(), "the value of `providers.gemini.api_key` is not valid UTF-8");
}

TEST(ConfigToml, ReadingWhatWasWrittenGivesAnEqualRecord) {
    VelkConfig everything;
    everything.provider.active = "velk-cloud";
    everything.providers = {entry("http://o", "llama", ""), entry("", std::nullopt, "sk-1"),
                            entry("http://v", "auto", std::nullopt), entry("https://g", "", "k")};
    everything.safety.enabled = false;
    VelkConfig awkward = with_active("tab\there\0nul\x01\x7f '''\"\"\" \\u00e9 é 😀"s);
    awkward.providers.velk_cloud = entry("[providers.gemini]\nendpoint = \"x\"", "#not a comment");

    for (const VelkConfig& config : {default_config(), VelkConfig{}, everything, awkward}) {
        auto text = serialize_config(config);
        ASSERT_TRUE(text.has_value()) << text.error();
        auto read = parse_config_text(*text);
        ASSERT_TRUE(read.has_value()) << *text << "\n" << read.error();
        EXPECT_EQ(*read, config) << *text;
    }
}

}  // namespace
}  // namespace velk::core
