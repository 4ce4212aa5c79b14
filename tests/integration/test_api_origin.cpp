// velk-api on loopback answers only requests addressed to this machine and sent by no foreign
// page: a DNS-rebinding page names its own host, a cross-site page its own origin.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_requests.hpp"
#include "fake_providers.hpp"
#include "harness.hpp"

namespace velk::test {
namespace {

// Sends one POST per case to velk-api, set up with a custom provider that points at a
// FakeProvider. The cases vary the request target and the Host and Origin headers. Loopback names
// pass: 127.x.y.z with any port, localhost, [::1], and an absolute target on localhost. Foreign
// names, a LAN address, a foreign absolute target, Origin null and a foreign origin draw 403 with
// a plain-text body ending "Host not allowed" or "Origin not allowed". After each case the
// provider's call count must equal the 200s so far, so each refusal comes before any provider
// call. /nowhere with a foreign Host draws 403, not 404, so the host check comes before routing.
TEST(ApiOrigin, ForeignHostsAndOriginsAreRefusedBeforeAnyProviderCall) {
    FakeProvider chat({{200, chat_reply_body(model_answer_json("Disco", "df -h"))}});
    ApiServer api(
        api_options("[provider]\nactive = \"custom\"\n[providers.custom]\n"
                    "endpoint = \"" +
                    chat.base_url() + "/v1\"\n"));
    const std::string port = std::to_string(api.port());
    const std::string body = "{\"message\":\"x\"}";
    // headers must end in CRLF or be empty; the case without Host passes an empty string.
    const auto ask = [&](const std::string& target, const std::string& headers) {
        return "POST " + target + " HTTP/1.1\r\n" + headers +
               "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const struct {
        std::string target;
        std::string headers;
        int status;
    } cases[] = {
        {"/v1/ask", "Host: 127.0.0.1:" + port + "\r\n", 200},
        {"/v1/ask", "Host: 127.0.0.1\r\n", 200},
        {"/v1/ask", "Host: localhost:" + port + "\r\n", 200},
        {"/v1/ask", "Host: localhost\r\n", 200},
        {"/v1/ask", "Host: 127.8.9.10:1\r\n", 200},
        {"/v1/ask", "Host: [::1]:" + port + "\r\n", 200},
        {"/v1/ask", "Host: [::1]\r\n", 200},
        {"/v1/ask", "Host: localhost\r\nOrigin: http://localhost:3000\r\n", 200},
        {"http://localhost:" + port + "/v1/ask", "Host: localhost\r\n", 200},
        {"/v1/ask", "Host: attacker.example:" + port + "\r\n", 403},
        {"/v1/ask", "Host: attacker.example\r\n", 403},
        {"/v1/ask", "Host: 192.168.0.1:" + port + "\r\n", 403},
        {"http://attacker.example:" + port + "/v1/ask", "Host: 127.0.0.1\r\n", 403},
        // Without its Host, an HTTP/1.1 request is refused before anything else is looked at.
        {"http://attacker.example/v1/ask", "", 400},
        {"/v1/ask", "Host: 127.0.0.1\r\nOrigin: null\r\n", 403},
        {"/v1/ask", "Host: 127.0.0.1\r\nOrigin: http://attacker.example:" + port + "\r\n", 403},
        {"/nowhere", "Host: attacker.example\r\n", 403},
    };
    std::size_t expected_calls = 0;
    for (const auto& c : cases) {
        const std::string answer = raw_exchange(api.port(), ask(c.target, c.headers));
        EXPECT_EQ(statuses(answer), std::vector<int>{c.status}) << c.target << " " << c.headers;
        if (c.status == 403) {
            EXPECT_NE(answer.find("Content-Type: text/plain; charset=utf-8\r\n"),
                      std::string::npos);
            EXPECT_TRUE(answer.ends_with("Host not allowed") ||
                        answer.ends_with("Origin not allowed"))
                << answer;
        } else if (c.status == 200) {
            ++expected_calls;
        }
        // The count is checked after every case, so a refused request that reached the provider
        // fails at that very case.
        EXPECT_EQ(chat.request_count(), expected_calls) << c.target << " " << c.headers;
    }
}

}  // namespace
}  // namespace velk::test
