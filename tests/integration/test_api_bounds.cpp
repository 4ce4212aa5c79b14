// velk-api against hostile clients: chunk lines and trailers that would grow without end,
// framing corners, requests in absolute-form, and a trailer that tries to pass the gate.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "api_requests.hpp"
#include "bounded_server.hpp"
#include "harness.hpp"
#include "support/raw_connection.hpp"

namespace velk::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* k_builtin_config = "[provider]\nactive = \"velk-cloud\"\n";
// 23 bytes, which is 17 in hex, the chunk size that chunked_ask writes.
const std::string k_body = "{\"message\":\"ver disco\"}";

// Extra header lines go before Transfer-Encoding and before the blank line that ends the head.
std::string chunked_head(const std::string& extra_headers = {}) {
    return "POST /v1/ask HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
           extra_headers + "Transfer-Encoding: chunked\r\n\r\n";
}

// The body in one chunk, with `extension` after its size and `trailer` after the last chunk.
std::string chunked_ask(const std::string& extension, const std::string& trailer,
                        const std::string& extra_headers = {}) {
    // The trailer lines come after the zero chunk, then the CRLF that ends the request; an empty
    // trailer gives "0\r\n\r\n".
    return chunked_head(extra_headers) + "17" + extension + "\r\n" + k_body + "\r\n0\r\n" +
           trailer + "\r\n";
}

// Builds count distinct field lines; fields(2) is "X-T0: v\r\nX-T1: v\r\n".
std::string fields(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += "X-T" + std::to_string(i) + ": v\r\n";
    }
    return text;
}

// Uses a separate connection and wants exactly one 200, which shows the server still serves other
// clients.
bool serves_health(int port) {
    const std::string answer =
        raw_exchange(port, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    return statuses(answer) == std::vector<int>{200};
}

TEST(ApiBounds, ChunkExtensionsAndTrailersShareTheHeadLimits) {
    ApiServer api(api_options(k_builtin_config));
    const std::string long_value(70 * 1024, 'v');
    std::string many_extensions = chunked_head();
    // Each chunk is the single byte "{" behind a 4096-byte extension. No last chunk is sent, so
    // only a limit can end the request. Each extension alone is far below the 70 KiB case, but
    // together they come to 81920 bytes.
    for (int i = 0; i < 20; ++i) {
        many_extensions += "1;e=" + std::string(4 * 1024, 'x') + "\r\n{\r\n";
    }
    const struct {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"a trailer of 100 fields", chunked_ask("", fields(100)), 431},
        {"a trailer field of 70 KiB", chunked_ask("", "X-Long: " + long_value + "\r\n"), 431},
        {"an extension of 70 KiB", chunked_ask(";e=" + long_value, ""), 431},
        {"extensions of 4 KiB on 20 chunks", many_extensions, 431},
        {"a bare line feed after the size", chunked_head() + "17\n" + k_body + "\r\n0\r\n\r\n",
         400},
        {"a bare line feed in an extension", chunked_head() + "17;e=1\nabc", 400},
    };
    for (const auto& c : cases) {
        RawConnection connection(api.port());
        ASSERT_TRUE(connection.connected());
        ASSERT_TRUE(connection.send(c.request));
        // Answered at once: a connection left waiting would only end with its 30 s deadline.
        const std::string answer = connection.read(5s, "\r\n\r\n");
        EXPECT_EQ(statuses(answer), std::vector<int>{c.status}) << c.name << ": " << answer;
        // After each refusal the server announces that it will close the connection.
        EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.name;
        EXPECT_TRUE(serves_health(api.port())) << c.name;
    }

    // Within the limits both are read, and the next request on the connection is served.
    RawConnection connection(api.port());
    // The GET goes out in the same send as the chunked request. Two 200s therefore show that the
    // body, its extension and its ten-field trailer were read to their exact end.
    ASSERT_TRUE(
        connection.send(chunked_ask(";name=value", fields(10)) +
                        "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    const std::string answer = connection.read(5s);
    EXPECT_EQ(statuses(answer), (std::vector<int>{200, 200})) << answer;
}

// The token counts only as a head field. When it is placed in the trailer, the question is still
// refused as unauthorized.
TEST(ApiBounds, ATrailerNeverReachesTheGate) {
    const std::string token = "tok-1234567890";
    ApiServer api(api_options(k_builtin_config, {{"VELK_REQUIRE_AUTH", "true"}},
                              "[auth]\ntoken = \"" + token + "\"\n"));
    const std::string bearer = "Authorization: Bearer " + token + "\r\n";
    const auto summary_of = [&](const std::string& request) {
        const std::string answer = raw_exchange(api.port(), request);
        const auto body = answer.find("\r\n\r\n");
        // Skips the four bytes of the blank line to reach the body. A reply without a blank line
        // parses as empty and is reported whole.
        const auto parsed =
            core::parse_ask_response(body == std::string::npos ? "" : answer.substr(body + 4));
        return parsed ? parsed->summary : "no answer: " + answer;
    };
    const std::string close = "Connection: close\r\n";
    EXPECT_EQ(summary_of(chunked_ask("", bearer, close)),
              "Unauthorized. Use 'velk login --token' to authenticate.");
    // The same request with the bearer among the head fields, which must not be refused.
    EXPECT_NE(summary_of(chunked_ask("", "", close + bearer)),
              "Unauthorized. Use 'velk login --token' to authenticate.");
}

// The letter case of the scheme, a query string and even https do not affect routing; the path
// alone decides. A target with no path at all is expected to get 404.
TEST(ApiBounds, RequestsInAbsoluteFormAreRoutedByTheirPath) {
    ApiServer api(api_options(k_builtin_config));
    const std::string authority = "127.0.0.1:" + std::to_string(api.port());
    const struct {
        std::string target;
        int status;
    } cases[] = {
        {"http://" + authority + "/health", 200},
        {"HTTP://" + authority + "/v1/status?verbose=1", 200},
        {"https://" + authority + "/nowhere", 404},
        {"http://" + authority, 404},
    };
    for (const auto& c : cases) {
        const std::string answer = raw_exchange(
            api.port(),
            "GET " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(statuses(answer), std::vector<int>{c.status}) << c.target << ": " << answer;
    }
}

// 64 MiB of trailer fields, sent until the server stops taking them.
TEST(ApiBounds, ATrailerFloodLeavesTheServersMemoryBounded) {
    ApiServer api(api_options(k_builtin_config), address_limit());
    ASSERT_TRUE(serves_health(api.port()));
    // The baseline taken after one served request, against which the flood's peak is compared.
    const auto idle = peak_resident_bytes(api.process().pid());
    ASSERT_TRUE(idle);

    RawConnection connection(api.port());
    std::string block;
    // Each line is 111 bytes, so the block first reaches a mebibyte at 9447 lines, or 1048617
    // bytes.
    while (block.size() < k_mebibyte) {
        block += "X-Flood: " + std::string(100, 'f') + "\r\n";
    }
    ASSERT_TRUE(connection.send(chunked_head() + "17\r\n" + k_body + "\r\n0\r\n" + block));
    const std::string answer = connection.read(5s, "\r\n\r\n");
    // The 431 arrives while the rest of the flood is still unsent.
    EXPECT_EQ(statuses(answer), std::vector<int>{431}) << answer;
    // The rest is read and dropped until the server has had enough of it.
    for (int sent = 1; sent < 64 && connection.send(block); ++sent) {
    }
    EXPECT_TRUE(serves_health(api.port()));
    const auto peak = peak_resident_bytes(api.process().pid());
    ASSERT_TRUE(peak);
    // Under sanitizers the memory bound is not checked. Otherwise the peak must stay within 16 MiB
    // of idle, though up to 64 MiB was sent.
    if (!k_sanitized) {
        EXPECT_LT(*peak - *idle, 16 * k_mebibyte) << "idle " << *idle << ", peak " << *peak;
    }
}

}  // namespace
}  // namespace velk::test
