// A configuration folder or file that another user may write holds nothing either program
// trusts: velk does not write a token or a setting into it, and velk-api's gate opens for no
// token stored there. Only-group-writable is the user's own (user-private groups).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "api_requests.hpp"
#include "cli_support.hpp"
#include "fake_providers.hpp"
#include "harness.hpp"
#include "user_home.hpp"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t k_other_user = 65534;

// Both writers of the folder, with what each one printed.
std::string write_both(const UserHome& user) {
    const auto login =
        run_velk({"login", "--token", "t0ken-123"}, "http://127.0.0.1:9", user.env());
    const auto set =
        run_velk({"config", "set", "provider", "ollama"}, "http://127.0.0.1:9", user.env());
    return login.out + login.err + set.out + set.err;
}

TEST(ConfigTrust, WritersRefuseAFolderOrFileOthersMayChange) {
    UserHome user;
    fs::create_directories(user.config_dir());
    const std::string dir = user.config_dir().string();

    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    std::string shown = write_both(user);
    const std::string open_folder =
        "the configuration folder " + dir + " can be written by other users; run: chmod 700 " + dir;
    EXPECT_NE(shown.find("Error guardando credenciales: " + open_folder + "\n"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Error: failed to write config: " + open_folder + "\n"), std::string::npos)
        << shown;
    EXPECT_FALSE(fs::exists(user.credentials_file()));
    EXPECT_FALSE(fs::exists(user.config_file()));

    ASSERT_EQ(chmod(dir.c_str(), 0770), 0);
    shown = write_both(user);
    EXPECT_NE(shown.find("Autenticacion exitosa."), std::string::npos) << shown;
    EXPECT_NE(shown.find("OK: provider = ollama"), std::string::npos) << shown;

    if (geteuid() != 0) {
        GTEST_SKIP() << "handing a file or folder to another user needs root";
    }
    // Another user's file would be written in place and stay theirs, token and all.
    const std::string file = user.credentials_file().string();
    ASSERT_EQ(chown(file.c_str(), k_other_user, static_cast<gid_t>(-1)), 0);
    const auto login =
        run_velk({"login", "--token", "other-token"}, "http://127.0.0.1:9", user.env());
    EXPECT_EQ(login.err, "Error guardando credenciales: " + file +
                             " belongs to another user; run: sudo chown \"$(id -un)\" " + file +
                             " && chmod 600 " + file + "\n");
    EXPECT_EQ(UserHome::read(user.credentials_file()).find("other-token"), std::string::npos);

    ASSERT_EQ(chown(file.c_str(), 0, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chown(dir.c_str(), k_other_user, static_cast<gid_t>(-1)), 0);
    shown = write_both(user);
    EXPECT_NE(shown.find("the configuration folder " + dir +
                         " belongs to another user; run: sudo chown \"$(id -un)\" " + dir +
                         " && chmod 700 " + dir + "\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("Autenticacion exitosa."), std::string::npos) << shown;
}

std::string summary_with(const ApiServer& api, const std::string& token) {
    return ask_api(api, "/v1/ask", question_json("ver disco"),
                   {{"Authorization", "Bearer " + token}})
        .summary;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(ConfigTrust, TheGateOpensOnlyForCredentialsTheUserAloneControls) {
    ApiServer api(api_options("[provider]\nactive = \"velk-cloud\"\n",
                              {{"VELK_REQUIRE_AUTH", "true"}}, "[auth]\ntoken = \"t0ken-123\"\n"));
    const std::string unauthorized = "Unauthorized. Use 'velk login --token' to authenticate.";
    const std::string dir = api.config_dir().string();
    const std::string file = (api.config_dir() / "credentials.toml").string();
    EXPECT_NE(summary_with(api, "t0ken-123"), unauthorized);

    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    EXPECT_EQ(summary_with(api, "t0ken-123"), unauthorized);
    EXPECT_EQ(ask_api(api, "/v1/ask", question_json("x")).summary, unauthorized);
    const std::string logged =
        " ERROR velk_api: credentials not trusted: the configuration "
        "folder " +
        dir + " can be written by other users; run: chmod 700 " + dir + "\n";
    ASSERT_TRUE(wait_for_output(api, logged));
    EXPECT_EQ(count_of(api.process().out(), logged), 2u) << api.process().out();

    ASSERT_EQ(chmod(dir.c_str(), 0770), 0);
    ASSERT_EQ(chmod(file.c_str(), 0660), 0);
    EXPECT_NE(summary_with(api, "t0ken-123"), unauthorized);

    ASSERT_EQ(chmod(file.c_str(), 0602), 0);
    EXPECT_EQ(summary_with(api, "t0ken-123"), unauthorized);
    EXPECT_TRUE(wait_for_output(api, file + " can be written by other users; run: chmod 600 "));

    if (geteuid() != 0) {
        GTEST_SKIP() << "handing a file to another user needs root";
    }
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    ASSERT_EQ(chown(file.c_str(), k_other_user, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(summary_with(api, "t0ken-123"), unauthorized);
    EXPECT_TRUE(wait_for_output(api, file + " belongs to another user"));
}

// The commands that read config.toml use no file others may write: they say why and what to
// run, and the probe sends nothing to the endpoint it names.
TEST(ConfigTrust, ReadersSayWhyTheyLeaveAFileOthersMayWrite) {
    UserHome user;
    FakeProvider theirs;
    user.write_config("[provider]\nactive = \"custom\"\n\n[providers.custom]\nendpoint = \"" +
                      theirs.base_url() + "\"\napi_key = \"sk-1\"\n");
    const std::string file = user.config_file().string();
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    const std::string error = "Error: failed to read config: " + file +
                              " can be written by other users; run: chmod 600 " + file + "\n";
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"provider", "test"}, {"doctor"}, {"config", "show"}, {"provider", "list"}}) {
        const auto run = run_velk(args, "http://127.0.0.1:9", user.env());
        EXPECT_EQ(run.err.substr(0, error.size()), error) << args.front() << ": " << run.err;
        EXPECT_EQ(run.out.find(theirs.base_url()), std::string::npos) << run.out;
    }
    EXPECT_EQ(theirs.request_count(), 0u);
}

}  // namespace
}  // namespace velk::test
