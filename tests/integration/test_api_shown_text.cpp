// What velk-api shows of text it did not write: addresses without their secrets in answers and
// log lines, and a provider's words in the log as one visible line.

#include <gtest/gtest.h>

#include <string>

#include "api_requests.hpp"
#include "fake_providers.hpp"
#include "harness.hpp"

namespace velk::test {
namespace {

// Builds the smallest configuration that makes the custom provider active at `endpoint`. The
// string ends inside the `[providers.custom]` table, so a key appended after it, such as
// `api_key`, belongs to that provider.
std::string custom_config(const std::string& endpoint) {
    return "[provider]\nactive = \"custom\"\n[providers.custom]\nendpoint = \"" + endpoint + "\"\n";
}

// A password may hold any of these; none of it may show, however the address is read.
TEST(ApiShownText, PasswordsWithUrlDelimitersNeverShow) {
    // Each password holds a different character that can end or split part of an address. The user
    // info therefore has to be found and dropped however the address would be cut apart.
    for (const std::string password : {"s3cr/et", "s3cr#et", "s3cr?et", "s3cr@et"}) {
        // The address's host and port are not served by this test. The ask is expected to fail and
        // come back with the two warnings checked next.
        ApiServer api(api_options(custom_config("http://alice:" + password + "@127.0.0.1:1/v1"),
                                  {{"VELK_LOG", "warn"}}));
        const auto answer = ask_api(api, "/v1/ask", question_json("q"));
        ASSERT_EQ(answer.warnings.size(), 2u) << password;
        // The whole user info, name and password, is gone and only the at-sign is left before the
        // host. The chat path is appended to the configured endpoint.
        EXPECT_NE(answer.warnings[0].find("(http://@127.0.0.1:1/v1/chat/completions)"),
                  std::string::npos)
            << answer.warnings[0];
        auto probed = api_client(api).post("/v1/provider/test", "{}", "application/json");
        ASSERT_TRUE(probed);
        EXPECT_NE(probed->body.find("\"endpoint\":\"http://@127.0.0.1:1/v1\""), std::string::npos)
            << probed->body;
        // The log is scanned only after the provider error has been written to it. Otherwise the
        // search for the secret could run on output that is not complete yet.
        ASSERT_TRUE(wait_for_output(api, "Custom provider error: ")) << password;
        // The answer's warning, the probe's body and the full log are each searched for `s3cr`.
        // All four passwords begin with it, so any part of any of them would be caught.
        for (const std::string& shown : {answer.warnings[0], probed->body, api.process().out()}) {
            EXPECT_EQ(shown.find("s3cr"), std::string::npos) << password << ": " << shown;
        }
    }
}

// A provider that echoes the key escaped or encoded, and a token written as the endpoint's user.
TEST(ApiShownText, KeysNeverShowInAnySpelling) {
    const std::string key = "sk-or/v1+Zy9xW8vU7tS6";
    // The fake echoes the key in three spellings: with a JSON-escaped slash, percent-encoded, and
    // with unicode escapes. Each spelling must be recognised as the same key.
    FakeProvider fake({{401, R"({"error":{"message":"bad key sk-or\/v1+Zy9xW8vU7tS6, )"
                             R"(sk-or%2Fv1%2BZy9xW8vU7tS6, \u0073k-or\u002Fv1+Zy9xW8vU7tS6"}})"}});
    ApiServer api(
        api_options(custom_config(fake.base_url() + "/v1") + "api_key = \"" + key + "\"\n",
                    {{"VELK_LOG", "warn"}}));
    const auto answer = ask_api(api, "/v1/ask", question_json("q"));
    ASSERT_FALSE(answer.warnings.empty());
    ASSERT_TRUE(wait_for_output(api, "Custom provider error: "));
    for (const std::string& shown : {answer.warnings[0], api.process().out()}) {
        EXPECT_EQ(shown.find("Zy9xW8"), std::string::npos) << shown;
        // Every spelling is masked the same way: the text up to the first dash, four asterisks,
        // then the key's last four characters.
        EXPECT_NE(shown.find("bad key sk-****7tS6, sk-****7tS6, sk-****7tS6"), std::string::npos)
            << shown;
    }

    // This token stands alone as the endpoint's user, with no password after it.
    const std::string token = "ghp_T0k3nT0k3nT0k3n";
    ApiServer tokened(
        api_options(custom_config("http://" + token + "@127.0.0.1:1/v1"), {{"VELK_LOG", "warn"}}));
    const auto refused = ask_api(tokened, "/v1/ask", question_json("q"));
    ASSERT_FALSE(refused.warnings.empty());
    // Here the user info is replaced by a masked placeholder rather than dropped, unlike the
    // user-and-password case above.
    EXPECT_NE(refused.warnings[0].find("(http://****@127.0.0.1:1/v1/chat/completions)"),
              std::string::npos)
        << refused.warnings[0];
    auto probed = api_client(tokened).post("/v1/provider/test", "{}", "application/json");
    ASSERT_TRUE(probed);
    ASSERT_TRUE(wait_for_output(tokened, "Custom provider error: "));
    for (const std::string& shown : {refused.warnings[0], probed->body, tokened.process().out()}) {
        EXPECT_EQ(shown.find("T0k3n"), std::string::npos) << shown;
    }
}

TEST(ApiShownText, AProvidersBodyCannotForgeOrPaintALogLine) {
    // The body mixes a colour escape sequence, a carriage return and line feed, and text shaped
    // like a whole log entry. None of these may reach the log as raw bytes.
    FakeProvider chat({{404, "bad \x1b[31mRED\r\n2099-01-01T00:00:00Z ERROR velk_api: forged line",
                        "text/plain"}});
    ApiServer api(api_options(custom_config(chat.base_url()), {{"VELK_LOG", "warn"}}));
    ask_api(api, "/v1/ask", question_json("q"));
    ASSERT_TRUE(wait_for_output(api, "forged line"));
    const std::string log = api.process().out();
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
    EXPECT_EQ(log.find('\r'), std::string::npos) << log;
    EXPECT_EQ(log.find("\n2099"), std::string::npos) << log;
    // Control bytes are written as backslash-x hex escapes. The carriage-return and line-feed pair
    // shows as a single escaped line feed, and the only real newline is the one that ends the log
    // entry.
    EXPECT_NE(log.find("Custom provider error: request failed: HTTP 404 Not Found: bad "
                       "\\x1b[31mRED\\x0a2099-01-01T00:00:00Z ERROR velk_api: forged line\n"),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace velk::test
