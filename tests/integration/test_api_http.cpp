// velk-api's HTTP layer against requests written byte by byte: malformed and oversized heads,
// slow and idle clients, pipelining, HEAD, "100-continue" and header values as sent.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api_requests.hpp"
#include "fake_providers.hpp"
#include "harness.hpp"

namespace velk::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Drives a running velk-api over raw sockets with requests written by hand, and checks which
// statuses come back and whether the server then closes the connection. ask_request and
// chunked_ask build the two framings of a question to /v1/ask. Most tests start an ApiServer on
// the built-in provider and run a table of cases, each one pairing a request with the status it
// must draw, through a RawConnection or raw_exchange. The last two tests wait out the server's own
// head and idle limits, so each of them takes several seconds.
constexpr const char* k_builtin_config = "[provider]\nactive = \"velk-cloud\"\n";

// Content-Length is the body's byte count, so the body {"message":"ver disco"} gives
// "Content-Length: 23". extra_headers goes straight before the blank line that ends the head, so
// it must end in CRLF or be empty.
std::string ask_request(const std::string& body, const std::string& extra_headers = {}) {
    return "POST /v1/ask HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n" + extra_headers + "\r\n" + body;
}

// The size line is sent exactly as given, so a case can put a malformed size such as "zz". A good
// request passes the body's length in hex, and the zero-size chunk that ends the body is always
// appended.
std::string chunked_ask(const std::string& size_line, const std::string& body) {
    return "POST /v1/ask HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Transfer-Encoding: chunked\r\n\r\n" +
           size_line + "\r\n" + body + "\r\n0\r\n\r\n";
}

TEST(ApiHttp, HeadsThatBreakTheFramingRulesGet400AndTheConnectionEnds) {
    ApiServer api(api_options(k_builtin_config));
    const std::string body = "{\"message\":\"ver disco\"}";
    // The chunk size is the body length in hex: 23 bytes becomes "17".
    const std::string size = (std::ostringstream() << std::hex << body.size()).str();
    const struct {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"two lengths", ask_request(body, "Content-Length: 5\r\n"), 400},
        {"length and chunks",
         "POST /v1/ask HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
         "application/json\r\nContent-Length: 4\r\n"
         "Transfer-Encoding: chunked\r\n\r\n" +
             size + "\r\n" + body + "\r\n0\r\n\r\n",
         400},
        {"chunks and length",
         "POST /v1/ask HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Transfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\n" +
             size + "\r\n" + body + "\r\n0\r\n\r\n",
         400},
        {"line without colon", "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nnot a header\r\n\r\n",
         400},
        {"bad chunk size", chunked_ask("zz", body), 400},
    };
    for (const auto& c : cases) {
        RawConnection connection(api.port());
        ASSERT_TRUE(connection.connected());
        // A valid GET /health follows each broken request in the same write. Only one status is
        // expected, so anything sent after a framing error must never be answered.
        ASSERT_TRUE(connection.send(c.request + "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        const std::string answer = connection.read(10s);
        // The answer must hold the one expected status and nothing else; the case name and the raw
        // answer are printed on failure.
        EXPECT_EQ(statuses(answer), std::vector<int>{c.status}) << c.name << ": " << answer;
        EXPECT_TRUE(connection.closed()) << c.name;
    }
    // The same length twice is one length.
    const std::string same = raw_exchange(api.port(), ask_request(body,
                                                                  "Content-Length: 23\r\n"
                                                                  "Connection: close\r\n"));
    EXPECT_EQ(statuses(same), std::vector<int>{200}) << same;
    EXPECT_NE(same.find("Respuesta para: ver disco"), std::string::npos);
}

// RFC 9112 section 3.2: an HTTP/1.1 request names its Host exactly once; one that does not is
// answered 400 and goes no further, a question included. HTTP/1.0 may leave it out.
TEST(ApiHttp, AnHttp11RequestNamesItsHostOnce) {
    // The fake provider holds one scripted reply. The zero-call check at the end shows that the
    // question without Host was refused before it reached the provider.
    FakeProvider provider({{200, chat_reply_body(model_answer_json("Disco", "df -h"))}});
    ApiServer api(
        api_options("[provider]\nactive = \"custom\"\n\n[providers.custom]\n"
                    "endpoint = \"" +
                    provider.base_url() + "\"\n"));
    const std::string question = "{\"message\":\"ver disco\"}";
    const struct {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"no Host", "GET /health HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
        {"two Hosts",
         "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: 127.0.0.1\r\nConnection: "
         "close\r\n\r\n",
         400},
        {"a question without Host",
         "POST /v1/ask HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " +
             std::to_string(question.size()) + "\r\n\r\n" + question,
         400},
        {"HTTP/1.0 without Host", "GET /health HTTP/1.0\r\n\r\n", 200},
    };
    for (const auto& c : cases) {
        // Each case has its own connection, so a refusal cannot affect the next case.
        const std::string answer = raw_exchange(api.port(), c.request);
        EXPECT_EQ(statuses(answer), std::vector<int>{c.status}) << c.name << ": " << answer;
    }
    EXPECT_EQ(provider.request_count(), 0u);
}

// Whatever answers a request before its body is read, the body is never taken for the next
// request: the connection ends after the one answer.
TEST(ApiHttp, ABodyLeftUnreadIsNeverTakenForARequest) {
    ApiServer api(api_options(k_builtin_config));
    // inner is a complete status request that is sent as the body of each outer request. If the
    // server read that body as a second request, a second status and the status answer's
    // "provider" field would appear in the answer.
    const std::string inner = "GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string sized =
        "Content-Length: " + std::to_string(inner.size()) + "\r\n\r\n" + inner;
    const struct {
        const char* name;
        std::string request;
        // Each case is answered without its body being read: routes that take no body (GET, HEAD,
        // a chunked GET), an unknown path (404), a refused Host (403) and a refused content type
        // (415).
        int status;
    } cases[] = {
        {"a GET that needs no body", "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n" + sized, 200},
        {"a HEAD", "HEAD /v1/status HTTP/1.1\r\nHost: 127.0.0.1\r\n" + sized, 200},
        {"an unknown path", "POST /v2/ask HTTP/1.1\r\nHost: 127.0.0.1\r\n" + sized, 404},
        {"a refused Host", "POST /v1/ask HTTP/1.1\r\nHost: evil.example\r\n" + sized, 403},
        {"a refused type",
         "POST /v1/ask HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n" + sized, 415},
        {"a chunked GET",
         "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
             (std::ostringstream() << std::hex << inner.size()).str() + "\r\n" + inner +
             "\r\n0\r\n\r\n",
         200},
    };
    for (const auto& c : cases) {
        RawConnection connection(api.port());
        ASSERT_TRUE(connection.connected());
        ASSERT_TRUE(connection.send(c.request));
        const std::string answer = connection.read(10s);
        EXPECT_EQ(statuses(answer), std::vector<int>{c.status}) << c.name << ": " << answer;
        EXPECT_EQ(answer.find("\"provider\""), std::string::npos) << c.name;
        // The connection must close even after a 200, because the unread body is still in the
        // stream.
        EXPECT_TRUE(connection.closed()) << c.name;
    }
}

TEST(ApiHttp, HeadsPastTheirLimitsGet431AndTheConnectionEnds) {
    ApiServer api(api_options(k_builtin_config));
    // Builds a GET with count X- headers of value_size bytes each. Host is also in the head, so
    // with_headers(99, 10) sends 100 headers.
    const auto with_headers = [](int count, std::size_t value_size) {
        std::string request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (int i = 0; i < count; ++i) {
            request += "X-" + std::to_string(i) + ": " + std::string(value_size, 'v') + "\r\n";
        }
        return request + "\r\n";
    };
    const struct {
        const char* name;
        std::string request;
        int status;
        bool closed;
    } cases[] = {
        // Host is one of them.
        {"100 headers", with_headers(99, 10), 200, false},
        {"101 headers", with_headers(100, 10), 431, true},
        {"a 64 KiB head", with_headers(1, 64 * 1024), 431, true},
        {"a flood of headers", with_headers(200000, 1), 431, true},
    };
    for (const auto& c : cases) {
        RawConnection connection(api.port());
        ASSERT_TRUE(connection.connected());
        // The result of send is not asserted. The flood case writes about 200000 lines, and the
        // server may answer 431 and close before all of them are written.
        connection.send(c.request);
        // Where a close is expected the wait is 10 s; a kept-alive 200 needs only 1 s.
        const std::string answer = connection.read(c.closed ? 10s : 1s, "\r\n\r\n");
        EXPECT_EQ(statuses(answer), std::vector<int>{c.status}) << c.name;
        // This second read drains what is left. In the 200 case, 300 ms without a close shows that
        // the connection stays open.
        connection.read(c.closed ? 10s : 300ms);
        EXPECT_EQ(connection.closed(), c.closed) << c.name;
    }
}

TEST(ApiHttp, PipelinedRequestsAreAllAnsweredInOrder) {
    ApiServer api(api_options(k_builtin_config));
    RawConnection connection(api.port());
    ASSERT_TRUE(connection.connected());
    // Five requests go in one write: status, a question, an unknown path, a chunked question whose
    // 5-byte body {"a": is incomplete JSON, and a HEAD.
    ASSERT_TRUE(connection.send("GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" +
                                ask_request("{\"message\":\"ver disco\"}") +
                                "GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" +
                                chunked_ask("5", "{\"a\":") +
                                "HEAD /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    std::string answers;
    // Reading goes on until five statuses are seen or the server closes. An empty read means the
    // wait ran out, which ends the loop.
    while (statuses(answers).size() < 5 && !connection.closed()) {
        const std::string more = connection.read(10s, "\r\n\r\n");
        if (more.empty()) {
            break;
        }
        answers += more;
    }
    // The truncated JSON draws 400, yet the HEAD after it is still answered, so this 400 does not
    // end the connection.
    EXPECT_EQ(statuses(answers), (std::vector<int>{200, 200, 404, 400, 200})) << answers;
    const std::size_t status = answers.find("\"provider\":\"velk-cloud\"");
    const std::size_t asked = answers.find("Respuesta para: ver disco");
    const std::size_t broken = answers.find("EOF while parsing");
    // The order of the bodies proves the order of the answers: the status body, then the answer to
    // the question, then the parse error.
    EXPECT_LT(status, asked);
    EXPECT_LT(asked, broken);
    EXPECT_NE(broken, std::string::npos);
    // HEAD tells the length of the health answer and sends no body.
    EXPECT_NE(answers.rfind("Content-Length: 36\r\n"), std::string::npos);
    // No health JSON body may appear anywhere; the HEAD sent only its head.
    EXPECT_EQ(answers.find("{\"status\""), std::string::npos) << answers;
}

TEST(ApiHttp, EarlyAnswersComeBeforeAnyBodyIsSent) {
    ApiServer api(api_options(k_builtin_config));
    // 3 MiB is declared as the body length. The body is never sent, so the 413 must come from the
    // head alone.
    const std::string big = std::to_string(3 * 1024 * 1024);
    const struct {
        const char* name;
        std::string head;
        const char* answer;
    } cases[] = {
        {"unknown path", "POST /v1/nothing HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n",
         "HTTP/1.1 404"},
        {"wrong method", "PUT /v1/ask HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n",
         "HTTP/1.1 405 Method Not Allowed\r\nAllow: POST\r\n"},
        {"not JSON",
         "POST /v1/ask HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Length: "
         "10\r\n",
         "HTTP/1.1 415"},
        {"too long",
         "POST /v1/ask HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
         "application/json\r\nContent-Length: " +
             big + "\r\n",
         "HTTP/1.1 413"},
        {"accepted",
         "POST /v1/ask HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
         "application/json\r\nContent-Length: 23\r\n",
         "HTTP/1.1 100 Continue\r\n\r\n"},
    };
    for (const auto& c : cases) {
        RawConnection connection(api.port());
        ASSERT_TRUE(connection.connected());
        // Only the head, with Expect: 100-continue, is sent. Each answer must arrive while the
        // body is still held back.
        connection.send(c.head + "Expect: 100-continue\r\n\r\n");
        const std::string answer = connection.read(10s, "\r\n\r\n");
        // rfind with a start position of 0 matches only at the beginning, so the answer must start
        // with the expected text.
        EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << c.name << ": " << answer;
        if (std::string(c.name) == "accepted") {
            // Only after 100 Continue is the 23-byte question sent. The final answer is then read,
            // waiting for the text rollback_steps.
            connection.send("{\"message\":\"ver disco\"}");
            EXPECT_EQ(statuses(connection.read(10s, "rollback_steps")), std::vector<int>{200});
        } else {
            // Each refusal announces Connection: close, because the announced body never follows
            // and the stream cannot be reused.
            EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.name;
        }
    }
}

TEST(ApiHttp, HeaderValuesReachTheGateAsSent) {
    // The configured token holds a literal %41, so any percent-decoding of header values would
    // show up in these cases.
    ApiServer api(api_options(k_builtin_config, {{"VELK_REQUIRE_AUTH", "true"}},
                              "[auth]\ntoken = \"p%41ss\"\n"));
    const struct {
        const char* header;
        bool passes;
    } cases[] = {
        {"Authorization: Bearer p%41ss", true},
        {"authorization:  \t Bearer p%41ss \t ", true},
        {"Authorization: Bearer pAss", false},
        {"Authorization: Bearer p%2541ss", false},
    };
    for (const auto& c : cases) {
        const std::string answer = raw_exchange(
            api.port(), ask_request("{\"message\":\"ver disco\"}",
                                    std::string(c.header) + "\r\nConnection: close\r\n"));
        EXPECT_EQ(answer.find("Unauthorized") == std::string::npos, c.passes) << c.header;
        // A refused token still draws status 200; only the word Unauthorized in the body marks the
        // refusal.
        EXPECT_EQ(statuses(answer), std::vector<int>{200}) << c.header;
    }
}

// With descriptors for fewer connections than are held, the server makes room for the next
// one instead of failing to accept it (the longest-idle eviction itself: test_api_descriptors).
TEST(ApiHttp, ConnectionsPastTheDescriptorLimitLeaveAcceptingAlive) {
    const int port = free_port();
    // prlimit caps the server at 64 open descriptors, and 80 connections are then held open, more
    // than the cap allows.
    BackgroundProcess api({"/usr/bin/prlimit", "--nofile=64", VELK_API_BINARY},
                          {{"VELK_API_PORT", std::to_string(port)}});
    ASSERT_TRUE(wait_for_port(port, 10s)) << api.err();
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 80; ++i) {
        held.push_back(std::make_unique<RawConnection>(port));
    }
    const std::string answer = raw_exchange(
        port, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 10s);
    // The health request must still be served within 10 s, with no "accept error" in the output
    // and the process alive.
    EXPECT_EQ(statuses(answer), std::vector<int>{200}) << answer;
    EXPECT_EQ(api.out().find("accept error"), std::string::npos) << api.out();
    EXPECT_TRUE(api.running());
}

// These two wait out the server's own time limits, 10 s and 5 s.
TEST(ApiHttp, AHeadMustArriveWithinItsTimeHoweverSlowly) {
    ApiServer api(api_options(k_builtin_config));
    RawConnection trickling(api.port());
    ASSERT_TRUE(trickling.connected());
    const auto started = Clock::now();
    // The head is begun but never ended. One byte about every 500 ms keeps the client from ever
    // going silent, so only a limit on the whole head can close it.
    trickling.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    int sent = 0;
    while (!trickling.closed() && Clock::now() - started < 30s) {
        trickling.send("X");
        ++sent;
        trickling.read(500ms);
    }
    EXPECT_TRUE(trickling.closed());
    // A close after at least 9 s and 10 bytes matches the 10 s head limit named above.
    EXPECT_GE(Clock::now() - started, 9s);
    EXPECT_GE(sent, 10);
    // Others were served all along.
    EXPECT_EQ(
        statuses(raw_exchange(
            api.port(), "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")),
        std::vector<int>{200});
}

TEST(ApiHttp, IdleKeptAliveConnectionsAreClosed) {
    ApiServer api(api_options(k_builtin_config));
    RawConnection connection(api.port());
    ASSERT_TRUE(connection.connected());
    const std::string health = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // Two requests with 1 s pauses show that the connection survives short idle gaps.
    for (int round = 0; round < 2; ++round) {
        connection.send(health);
        EXPECT_EQ(statuses(connection.read(10s, "}")), std::vector<int>{200});
        std::this_thread::sleep_for(1s);
    }
    const auto idle_since = Clock::now();
    // The read waits up to 20 s for the close, which must come at least 3 s after the last answer.
    connection.read(20s);
    EXPECT_TRUE(connection.closed());
    EXPECT_GE(Clock::now() - idle_since, 3s);
}

}  // namespace
}  // namespace velk::test
