// An endpoint written with credentials in it is shown the way velk-api's log shows addresses:
// the user name stays, the password and the query do not, in every report that shows one.

#include <gtest/gtest.h>

#include "cli_support.hpp"
#include "user_home.hpp"

namespace velk::test {
namespace {

TEST(CliEndpointDisplay, PasswordAndQueryNeverReachTheScreen) {
    UserHome user;
    user.write_config(
        "[provider]\nactive = \"custom\"\n"
        "[providers.custom]\nendpoint = \"http://ana:hunter2@127.0.0.1:9/v1?key=k3y\"\n"
        "[providers.ollama]\nendpoint = \"http://127.0.0.1:11434/\"\n");
    const std::string shown = "http://ana@127.0.0.1:9/v1";
    const struct {
        std::vector<std::string> args;
        std::string endpoint;  // VELK_API_ENDPOINT
        std::string expected;
    } cases[] = {
        {{"config", "show"}, "http://127.0.0.1:9", "    endpoint: " + shown + "\n"},
        {{"provider", "list"}, "http://127.0.0.1:9", "      endpoint: " + shown + "\n"},
        {{"provider", "test"}, "http://127.0.0.1:9", "(" + shown + ")\n"},
        {{"status"}, "http://ana:hunter2@127.0.0.1:9", "API at http://ana@127.0.0.1:9/v1/status:"},
    };
    for (const auto& c : cases) {
        const auto result = run_velk(c.args, c.endpoint, user.env());
        const std::string all = result.out + result.err;
        EXPECT_NE(all.find(c.expected), std::string::npos) << c.args[0] << ": " << all;
        EXPECT_EQ(all.find("hunter2"), std::string::npos) << c.args[0] << ": " << all;
        EXPECT_EQ(all.find("k3y"), std::string::npos) << c.args[0] << ": " << all;
    }
    // An endpoint without credentials is shown as written, its final slash too.
    const auto listed = run_velk({"provider", "list"}, "http://127.0.0.1:9", user.env());
    EXPECT_NE(listed.out.find("endpoint: http://127.0.0.1:11434/\n"), std::string::npos)
        << listed.out;
}

// However a parser splits an address whose password holds "/", "?", "#" or "@", no part of the
// password shows: everything before the last "@" is left out.
TEST(CliEndpointDisplay, PasswordsWithUrlDelimitersAreLeftOutWhole) {
    for (const std::string password : {"s3cr/et", "s3cr#et", "s3cr?et", "s3cr@et"}) {
        UserHome user;
        user.write_config(
            "[provider]\nactive = \"custom\"\n[providers.custom]\nendpoint = "
            "\"http://bob:" +
            password + "@127.0.0.1:9/v1\"\n");
        for (const auto& args : {std::vector<std::string>{"config", "show"},
                                 {"provider", "list"},
                                 {"provider", "test"}}) {
            const auto result = run_velk(args, "http://127.0.0.1:9", user.env());
            const std::string all = result.out + result.err;
            EXPECT_NE(all.find("http://@127.0.0.1:9/v1"), std::string::npos) << password << all;
            EXPECT_EQ(all.find("s3cr"), std::string::npos) << password << all;
        }
    }
}

}  // namespace
}  // namespace velk::test
