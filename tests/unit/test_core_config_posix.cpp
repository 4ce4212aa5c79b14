// Where the configuration folder comes from the environment, and the permission bits that keep
// it private.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>

#include "config_files.hpp"
#include "core/config/config.hpp"
#include "core/config/credentials.hpp"
#include "core/config/toml_mapping.hpp"
#include "platform/folders.hpp"
#include "support/env.hpp"

namespace velk::core {
namespace {

namespace fs = std::filesystem;
using test::ConfigFiles;
using test::env_of;

TEST(ConfigLocation, FollowsTheApplicationDataFolder) {
    struct Case {
        test::Variables variables;
        std::optional<fs::path> dir;
        std::optional<fs::path> profile;
    };
    const std::vector<Case> cases = {
        {{{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/home/u"}},
         fs::path("/x/conf/velk"),
         fs::path("/home/u")},
        {{{"HOME", "/home/u"}}, fs::path("/home/u/.config/velk"), fs::path("/home/u")},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}},
         fs::path("/home/u/.config/velk"),
         fs::path("/home/u")},
        {{{"XDG_CONFIG_HOME", "/x/conf"}}, fs::path("/x/conf/velk"), std::nullopt},
    };
    for (const auto& test : cases) {
        const auto env = env_of(test.variables);
        EXPECT_EQ(config_dir(env), test.dir);
        EXPECT_EQ(config_path(env),
                  test.dir ? std::optional(*test.dir / "config.toml") : std::nullopt);
        if (test.profile) {
            EXPECT_EQ(platform::user_profile_dir(env), test.profile);
        }
    }
    const auto nowhere = env_of({});
    EXPECT_EQ(config_dir(nowhere), std::nullopt);
    EXPECT_EQ(credentials_path(nowhere), std::nullopt);
}

TEST(ConfigLocation, WithoutAFolderNothingIsReadOrWritten) {
    const auto nowhere = env_of({});
    auto loaded = load_config(nowhere);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), ConfigError::not_found("unable to determine config directory"));

    auto saved = save_config(default_config(), nowhere);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(to_string(saved.error()),
              "failed to write config: unable to determine config directory");

    EXPECT_EQ(load_token(nowhere), std::nullopt);
    const auto no_login = save_credentials("12345678", nowhere);
    ASSERT_FALSE(no_login);
    EXPECT_EQ(no_login.error(), "no se pudo determinar directorio de config");
}

TEST_F(ConfigFiles, SaveCreatesAPrivateFolderAndFile) {
    ASSERT_TRUE(save_config(default_config(), env()).has_value());

    EXPECT_EQ(fs::status(m_home.app_data()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(dir()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_file(), serialize_config(default_config()).value());
    EXPECT_EQ(load_config(env()).value(), default_config());
}

TEST_F(ConfigFiles, SavedFilesArePrivateEvenWhereTheOldOnesWereNot) {
    write_file("[provider]\nactive = \"x\"\n");
    fs::permissions(file(), fs::perms::all);
    VelkConfig config;
    config.providers.custom = ProviderEntry{"http://c", std::nullopt, "sk-secret"};
    ASSERT_TRUE(save_config(config, env()).has_value());
    EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    const fs::path credentials = dir() / "credentials.toml";
    std::ofstream(credentials) << "[auth]\n";
    fs::permissions(credentials, fs::perms::all);
    ASSERT_TRUE(save_credentials("token-123", env()));
    EXPECT_EQ(fs::status(credentials).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

// A pipe would block the reader until a writer came, and a device might never end.
TEST_F(ConfigFiles, RefusesAFileThatIsNotARegularOne) {
    fs::create_directories(dir());
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    const auto from_pipe = load_config(env());
    ASSERT_FALSE(from_pipe);
    EXPECT_EQ(to_string(from_pipe.error()), "failed to read config: not a regular file");

    fs::remove(file());
    fs::create_symlink("/dev/zero", file());
    const auto from_device = load_config(env());
    ASSERT_FALSE(from_device);
    EXPECT_EQ(to_string(from_device.error()), "failed to read config: not a regular file");

    // A link to a plain file is read as the file.
    fs::remove(file());
    std::ofstream(dir() / "real.toml") << "[provider]\nactive = \"ollama\"\n";
    fs::create_symlink(dir() / "real.toml", file());
    EXPECT_EQ(load_config(env()).value().provider.active, "ollama");
}

}  // namespace
}  // namespace velk::core
