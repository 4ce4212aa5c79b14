#include "core/config/config.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include "config_files.hpp"
#include "core/config/toml_mapping.hpp"

namespace velk::core {
namespace {

namespace fs = std::filesystem;

using test::ConfigFiles;

TEST(ConfigDefaults, HoldTheBuiltInConfiguration) {
    VelkConfig expected;
    expected.provider.active = "gemini";
    expected.providers.ollama = ProviderEntry{"http://127.0.0.1:11434", "llama3.2", std::nullopt};
    expected.providers.velk_cloud = ProviderEntry{"http://127.0.0.1:8080/v1", "auto", std::nullopt};
    expected.providers.gemini = ProviderEntry{"https://generativelanguage.googleapis.com/v1beta",
                                              "gemini-2.0-flash", std::nullopt};
    expected.safety.enabled = true;
    EXPECT_EQ(default_config(), expected);
    EXPECT_EQ(default_active_provider(), "velk-cloud");
}

TEST(ConfigErrorText, IsThePrefixFollowedByTheHeldText) {
    const std::vector<std::pair<ConfigError, std::string>> cases = {
        {ConfigError::not_found("unable to determine config directory"),
         "config file not found at unable to determine config directory"},
        {ConfigError::read("Is a directory"), "failed to read config: Is a directory"},
        {ConfigError::parse("missing field `endpoint`"),
         "failed to parse config: missing field `endpoint`"},
        {ConfigError::write(""), "failed to write config: "},
    };
    for (const auto& [error, message] : cases) {
        EXPECT_EQ(to_string(error), message);
        EXPECT_EQ(fmt::format("{}", error), message);
    }
}

TEST_F(ConfigFiles, LoadsWhatTheFileHolds) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // absent: no file at all
        VelkConfig expected;
    };
    VelkConfig cloud;
    cloud.provider.active = "velk-cloud";
    const std::vector<Case> cases = {
        {"no file", std::nullopt, default_config()},
        {"empty file", "", VelkConfig{}},
        {"provider table only", "[provider]\n", cloud},
        {"byte-order mark", "\xEF\xBB\xBF[provider]\n", cloud},
    };
    for (const auto& test : cases) {
        fs::remove_all(dir());
        if (test.content) {
            write_file(*test.content);
        }
        auto config = load_config(env());
        ASSERT_TRUE(config.has_value()) << test.name << ": " << to_string(config.error());
        EXPECT_EQ(*config, test.expected) << test.name;
    }
}

TEST_F(ConfigFiles, ReportsFilesThatCannotBeUsed) {
    struct Case {
        const char* name;
        std::string content;
        ConfigError expected;
    };
    const std::vector<Case> cases = {
        {"not UTF-8", "[provider]\nactive = \"\xC3\x28\"\n",
         ConfigError::read("stream is not valid UTF-8")},
        {"encoded surrogate", "# \xED\xA0\x80\n", ConfigError::read("stream is not valid UTF-8")},
        {"entry without endpoint", "[providers.custom]\nmodel = \"m\"\n",
         ConfigError::parse(
             "missing field `endpoint` for key `providers.custom` at line 1, column 1")},
    };
    for (const auto& test : cases) {
        write_file(test.content);
        auto config = load_config(env());
        ASSERT_FALSE(config.has_value()) << test.name;
        EXPECT_EQ(config.error(), test.expected) << test.name << ": " << to_string(config.error());
    }

    write_file("[provider\n");
    auto syntax = load_config(env());
    ASSERT_FALSE(syntax.has_value());
    EXPECT_EQ(syntax.error().kind(), ConfigError::Kind::Parse);
    EXPECT_EQ(to_string(syntax.error()).rfind("failed to parse config: ", 0), 0u);

    fs::remove(file());
    fs::create_directories(file());
    auto folder = load_config(env());
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(to_string(folder.error()), "failed to read config: Is a directory");
}

TEST_F(ConfigFiles, SaveReplacesTheWholeFileAndLeavesNothingElse) {
    write_file(
        "# a long comment that the new content is shorter than\n[provider]\nactive = \"x\"\n" +
        std::string(4096, '#'));

    VelkConfig config;
    config.providers.custom = ProviderEntry{"http://c", std::nullopt, "sk-secret"};
    ASSERT_TRUE(save_config(config, env()).has_value());

    EXPECT_EQ(read_file(), serialize_config(config).value());
    EXPECT_EQ(load_config(env()).value(), config);
    std::vector<fs::path> names;
    for (const auto& item : fs::directory_iterator(dir())) {
        names.push_back(item.path().filename());
    }
    EXPECT_EQ(names, std::vector<fs::path>{"config.toml"});
}

TEST_F(ConfigFiles, SaveFailuresAreWriteErrorsAndKeepTheOldFile) {
    // The configuration folder's place is taken by a file.
    fs::create_directories(dir().parent_path());
    std::ofstream(dir()) << "not a folder";
    auto blocked = save_config(default_config(), env());
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error().kind(), ConfigError::Kind::Write);
    fs::remove(dir());

    // Text that could never be read back is refused once the folder stands, and no file is
    // written or replaced.
    VelkConfig config;
    config.provider.active = "\xFF";
    auto refused = save_config(config, env());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(to_string(refused.error()),
              "failed to write config: the value of `provider.active` is not valid UTF-8");
    EXPECT_TRUE(fs::is_directory(dir()));
    EXPECT_FALSE(fs::exists(file()));

    write_file("[provider]\nactive = \"kept\"\n");
    ASSERT_FALSE(save_config(config, env()).has_value());
    EXPECT_EQ(read_file(), "[provider]\nactive = \"kept\"\n");
}

}  // namespace
}  // namespace velk::core
