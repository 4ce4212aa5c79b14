#include "core/config/config.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "core/config/toml_mapping.hpp"

namespace velk::core {
namespace {

namespace fs = std::filesystem;

EnvLookup env_of(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        if (auto found = variables.find(std::string(name)); found != variables.end()) {
            return found->second;
        }
        return std::nullopt;
    };
}

// A fresh folder that stands in for the user's application-data folder ($XDG_CONFIG_HOME).
class ConfigFiles : public testing::Test {
protected:
    void SetUp() override {
        m_root =
            fs::temp_directory_path() / fmt::format("velk-config-test-{}", std::random_device{}());
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }

    EnvLookup env() const { return env_of({{"XDG_CONFIG_HOME", (m_root / "xdg").string()}}); }
    fs::path dir() const { return m_root / "xdg" / "velk"; }
    fs::path file() const { return dir() / "config.toml"; }

    void write_file(std::string_view content) const {
        fs::create_directories(dir());
        std::ofstream(file(), std::ios::binary) << content;
    }
    std::string read_file() const {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    fs::path m_root;
};

TEST(ConfigLocation, FollowsTheApplicationDataFolder) {
    struct Case {
        std::map<std::string, std::string> variables;
        std::optional<fs::path> dir;
    };
    const std::vector<Case> cases = {
        {{{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/home/u"}}, fs::path("/x/conf/velk")},
        {{{"HOME", "/home/u"}}, fs::path("/home/u/.config/velk")},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, fs::path("/home/u/.config/velk")},
        {{}, std::nullopt},
    };
    for (const auto& test : cases) {
        const auto env = env_of(test.variables);
        EXPECT_EQ(config_dir(env), test.dir);
        EXPECT_EQ(config_path(env),
                  test.dir ? std::optional(*test.dir / "config.toml") : std::nullopt);
    }
}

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

TEST_F(ConfigFiles, WithoutAFolderLoadAndSaveFail) {
    const auto nowhere = env_of({});
    auto loaded = load_config(nowhere);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), ConfigError::not_found("unable to determine config directory"));

    auto saved = save_config(default_config(), nowhere);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(to_string(saved.error()),
              "failed to write config: unable to determine config directory");
}

TEST_F(ConfigFiles, SaveCreatesAPrivateFolderAndFile) {
    ASSERT_TRUE(save_config(default_config(), env()).has_value());

    EXPECT_EQ(fs::status(m_root / "xdg").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(dir()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_file(), serialize_config(default_config()).value());
    EXPECT_EQ(load_config(env()).value(), default_config());
}

TEST_F(ConfigFiles, SaveReplacesTheWholeFileAndLeavesNothingElse) {
    write_file(
        "# a long comment that the new content is shorter than\n[provider]\nactive = \"x\"\n" +
        std::string(4096, '#'));
    fs::permissions(file(), fs::perms::all);

    VelkConfig config;
    config.providers.custom = ProviderEntry{"http://c", std::nullopt, "sk-secret"};
    ASSERT_TRUE(save_config(config, env()).has_value());

    EXPECT_EQ(read_file(), serialize_config(config).value());
    EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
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
