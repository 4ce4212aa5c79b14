// What velk-api shows of text it did not write: addresses without their secrets in answers and
// log lines, and a provider's words in the log as one visible line.

#include <gtest/gtest.h>

#include <string>

#include "api_requests.hpp"
#include "fake_providers.hpp"
#include "harness.hpp"

namespace velk::test {
namespace {

std::string custom_config(const std::string& endpoint) {
    return "[provider]\nactive = \"custom\"\n[providers.custom]\nendpoint = \"" + endpoint + "\"\n";
}

// A password may hold any of these; none of it may show, however the address is read.
TEST(ApiShownText, PasswordsWithUrlDelimitersNeverShow) {
    for (const std::string password : {"s3cr/et", "s3cr#et", "s3cr?et", "s3cr@et"}) {
        ApiServer api(api_options(custom_config("http://alice:" + password + "@127.0.0.1:1/v1"),
                                  {{"VELK_LOG", "warn"}}));
        const auto answer = ask_api(api, "/v1/ask", question_json("q"));
        ASSERT_EQ(answer.warnings.size(), 2u) << password;
        EXPECT_NE(answer.warnings[0].find("(http://@127.0.0.1:1/v1/chat/completions)"),
                  std::string::npos)
            << answer.warnings[0];
        auto probed = api_client(api).post("/v1/provider/test", "{}", "application/json");
        ASSERT_TRUE(probed);
        EXPECT_NE(probed->body.find("\"endpoint\":\"http://@127.0.0.1:1/v1\""), std::string::npos)
            << probed->body;
        ASSERT_TRUE(wait_for_output(api, "Custom provider error: ")) << password;
        for (const std::string& shown : {answer.warnings[0], probed->body, api.process().out()}) {
            EXPECT_EQ(shown.find("s3cr"), std::string::npos) << password << ": " << shown;
        }
    }
}

TEST(ApiShownText, AProvidersBodyCannotForgeOrPaintALogLine) {
    FakeProvider chat({{404, "bad \x1b[31mRED\r\n2099-01-01T00:00:00Z ERROR velk_api: forged line",
                        "text/plain"}});
    ApiServer api(api_options(custom_config(chat.base_url()), {{"VELK_LOG", "warn"}}));
    ask_api(api, "/v1/ask", question_json("q"));
    ASSERT_TRUE(wait_for_output(api, "forged line"));
    const std::string log = api.process().out();
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
    EXPECT_EQ(log.find('\r'), std::string::npos) << log;
    EXPECT_EQ(log.find("\n2099"), std::string::npos) << log;
    EXPECT_NE(log.find("Custom provider error: request failed: HTTP 404 Not Found: bad "
                       "\\x1b[31mRED\\x0a2099-01-01T00:00:00Z ERROR velk_api: forged line\n"),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace velk::test
