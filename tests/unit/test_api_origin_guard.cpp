#include "api/origin_guard.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velk::api {
namespace {

SocketAddress address(const char* text) {
    auto parsed = parse_socket_address(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(SocketAddress{});
}

HttpRequest request_with(std::string target, HeaderList headers) {
    HttpRequest request;
    request.method = "GET";
    request.target = std::move(target);
    request.path = "/health";
    request.headers = std::move(headers);
    return request;
}

// The refusal's body, or "" when the request may be served.
std::string verdict(const OriginGuard& guard, const HttpRequest& request) {
    const auto refusal = guard.refusal(request);
    if (!refusal) {
        return "";
    }
    EXPECT_EQ(refusal->status, 403);
    EXPECT_EQ(refusal->content_type, k_text_type);
    return refusal->body;
}

struct HeaderCase {
    std::string value;
    const char* expected;  // "" when served
};

TEST(OriginGuard, LoopbackListenerServesOnlyLoopbackHosts) {
    const OriginGuard guard(address("127.0.0.2:8080"));
    const HeaderCase cases[] = {
        {"localhost", ""},
        {"LocalHost:8080", ""},
        {"localhost:", ""},
        {"127.0.0.1", ""},
        {"127.0.0.1:1", ""},
        {"127.255.0.9:8080", ""},
        {"[::1]", ""},
        {"[::1]:8080", ""},
        {"[0:0:0:0:0:0:0:1]:9", ""},
        {"127.0.0.2:8080", ""},
        {"attacker.example", "Host not allowed"},
        {"attacker.example:8080", "Host not allowed"},
        {"localhost.attacker.example", "Host not allowed"},
        {"127.0.0.1.nip.io", "Host not allowed"},
        {"127.1", "Host not allowed"},
        {"0177.0.0.1", "Host not allowed"},
        {"2130706433", "Host not allowed"},
        {"[::ffff:127.0.0.1]", "Host not allowed"},
        {"10.0.0.1", "Host not allowed"},
        {"", "Host not allowed"},
        {"localhost:80x", "Host not allowed"},
        {"[::1", "Host not allowed"},
        {"user@localhost", "Host not allowed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verdict(guard, request_with("/health", {{"Host", c.value}})), c.expected)
            << c.value;
    }
    // Every Host counts, and so does the authority of an absolute-form target.
    EXPECT_EQ(verdict(guard, request_with("/", {{"Host", "localhost"}, {"host", "evil"}})),
              "Host not allowed");
    EXPECT_EQ(verdict(guard,
                      request_with("http://attacker.example:8080/v1/ask", {{"Host", "127.0.0.1"}})),
              "Host not allowed");
    EXPECT_EQ(
        verdict(guard, request_with("HTTP://u@localhost:8080/health?x=1", {{"Host", "127.0.0.1"}})),
        "");
    EXPECT_EQ(verdict(guard, request_with("/health", {})), "");
}

TEST(OriginGuard, OriginsMustBeLoopbackOnAnyListener) {
    const HeaderCase cases[] = {
        {"http://localhost:3000", ""},
        {"https://127.0.0.1", ""},
        {"vscode-webview://[::1]:9", ""},
        {"null", "Origin not allowed"},
        {"", "Origin not allowed"},
        {"http://attacker.example", "Origin not allowed"},
        {"http://attacker.example:8080", "Origin not allowed"},
        {"http://localhost/path", "Origin not allowed"},
        {"http://evil@localhost", "Origin not allowed"},
        {"localhost", "Origin not allowed"},
    };
    const OriginGuard loopback(address("127.0.0.1:8080"));
    const OriginGuard exposed(address("0.0.0.0:8080"));
    for (const auto& c : cases) {
        for (const OriginGuard* guard : {&loopback, &exposed}) {
            EXPECT_EQ(
                verdict(*guard, request_with("/", {{"Host", "127.0.0.1"}, {"Origin", c.value}})),
                c.expected)
                << c.value;
        }
    }
}

TEST(OriginGuard, ExposedListenerLeavesHostToTheGate) {
    const OriginGuard exposed(address("192.168.1.5:8080"));
    EXPECT_EQ(verdict(exposed, request_with("http://velk.lan/health", {{"Host", "velk.lan"}})), "");
    EXPECT_EQ(verdict(exposed, request_with("/", {{"Origin", "http://192.168.1.5:8080"}})), "");
    EXPECT_EQ(verdict(exposed, request_with("/", {{"Origin", "http://velk.lan"}})),
              "Origin not allowed");
    const OriginGuard any(address("[::]:8080"));
    EXPECT_EQ(verdict(any, request_with("/", {{"Origin", "http://[::]:8080"}})),
              "Origin not allowed");
}

}  // namespace
}  // namespace velk::api
