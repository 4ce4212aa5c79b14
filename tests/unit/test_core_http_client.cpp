/*
 * Drives the HTTP client against local servers: a fake that records each request and answers by
 * method and path, a raw server that replies with fixed bytes, and an address that refuses
 * connections. Requests are built with http_get or http_post_json, given extra headers, and sent
 * with http_send, whose result is either a response carrying status, content type, body and a
 * separate body_error, or an error carrying a kind and a text. The tests pin the exact error
 * texts, the redirect rules, the checks made before sending, body decoding by charset, status
 * phrases and the parsing of the time-out setting.
 */
#include "core/http/client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "support/fake_http_server.hpp"
#include "support/fault_listener.hpp"
#include "support/ports.hpp"

namespace velk::core {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::FakeResponse;
using test::RecordedRequest;

TEST(HttpClient, SendsGetAndPostAndReturnsStatusTypeAndBody) {
    FakeHttpServer fake;
    fake.get("/text", [](const RecordedRequest&) {
        return FakeResponse::text(201, "hola", "text/plain; charset=utf-8");
    });
    fake.post("/echo", [](const RecordedRequest& request) {
        return FakeResponse::text(200, request.body, "application/json");
    });
    fake.start();

    // The status 201 and the full content type, parameter included, come back as the fake sent
    // them.
    auto got = http_send(http_get(fake.url("/text"), 2s));
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(got->status, 201);
    EXPECT_EQ(got->content_type, "text/plain; charset=utf-8");
    EXPECT_EQ(got->body, "hola");
    EXPECT_FALSE(got->body_error);

    HttpRequest post = http_post_json(fake.url("/echo"), R"({"a":1})", 2s);
    post.headers.push_back({"Authorization", "Bearer k"});
    auto echoed = http_send(post);
    ASSERT_TRUE(echoed) << echoed.error().text;
    EXPECT_EQ(echoed->body, R"({"a":1})");
    // seen() lists requests in arrival order, so index 1 is the POST that followed the GET.
    auto seen = fake.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[1].header("Authorization"), "Bearer k");
}

TEST(HttpClient, EmptyHeaderValueIsSentNotDropped) {
    test::RawServer raw("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
    HttpRequest request = http_get(raw.url("/"), 2s);
    // An empty value must still put a header line on the wire; the raw server keeps each request
    // head so the test can search it.
    request.headers.push_back({"x-goog-api-key", ""});
    auto got = http_send(request);
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(got->status, 204);
    ASSERT_EQ(raw.heads().size(), 1u);
    // Blanks after the colon are no part of the value; transports differ in writing one.
    EXPECT_TRUE(std::regex_search(raw.heads()[0], std::regex("\r\nx-goog-api-key:[ \t]*\r\n")))
        << raw.heads()[0];
}

TEST(HttpClient, RefusedConnectionIsASendErrorNamingTheAddressWithoutQuery) {
    // The query is left out of the error text, which names only the URL up to its path.
    std::string url = test::refused_url() + "/v1/x";
    auto got = http_send(http_get(url + "?key=secret", 2s));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, HttpErrorKind::Send);
    EXPECT_EQ(got.error().text, "error sending request for url (" + url + "): Connection refused");
}

TEST(HttpClient, LoopbackHostsAreKnownInEverySpelling) {
    for (const char* host : {"localhost", "LocalHost.", "api.localhost", "127.0.0.1", "127.1.2.3",
                             "[::1]", "[::ffff:127.0.0.1]"}) {
        EXPECT_TRUE(is_loopback_host(host)) << host;
    }
    // Rejected: names that merely contain a loopback name, addresses outside 127/8 or with too few
    // parts, other IPv6 addresses, and the empty string.
    for (const char* host : {"localhost.example", "127.0.0.1.example", "128.0.0.1", "127.0.0",
                             "[::2]", "10.0.0.1", "notlocalhost", ""}) {
        EXPECT_FALSE(is_loopback_host(host)) << host;
    }
}

TEST(HttpClient, PeerThatGivesNoHttpReplyIsASendError) {
    // A hang-up without a byte, and a service on the port that does not speak HTTP.
#ifdef _WIN32
    // WinHTTP names both the same way.
    const std::pair<const char*, const char*> peers[] = {
        {"", "Invalid server response"},
        {"SSH-2.0-OpenSSH_9.2\r\n\r\n", "Invalid server response"},
    };
#else
    // The first peer closes without sending a byte; the second sends a non-HTTP greeting, which
    // curl takes for an HTTP/0.9 reply and refuses.
    const std::pair<const char*, const char*> peers[] = {
        {"", "Empty reply from server"},
        {"SSH-2.0-OpenSSH_9.2\r\n\r\n", "Received HTTP/0.9 when not allowed"},
    };
#endif
    for (const auto& [reply, cause] : peers) {
        test::RawServer peer(reply);
        auto got = http_send(http_post_json(peer.url("/p"), "{}", 2s));
        ASSERT_FALSE(got) << reply;
        EXPECT_EQ(got.error().kind, HttpErrorKind::Send) << reply;
        EXPECT_EQ(got.error().text,
                  "error sending request for url (" + peer.url("/p") + "): " + cause);
    }
}

TEST(HttpClient, TimeOutBeforeTheHeadIsATimeoutAndZeroFailsAtOnce) {
    // The time-out is long enough for connecting and sending on a loaded machine, so it runs
    // out while the head is awaited; the answer would come only long after it (the wait is cut
    // short when the fake stops).
    FakeHttpServer fake;
    // The 60 s delay lies far past the 2 s time-out, so the client gives up while still waiting
    // for the head.
    fake.get("/slow", [](const RecordedRequest&) {
        FakeResponse late = FakeResponse::text(200, "late", "text/plain");
        late.delay = 60s;
        return late;
    });
    fake.start();

    auto got = http_send(http_get(fake.url("/slow"), 2s));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, HttpErrorKind::Timeout);
    // A time-out text ends at the address, with no cause after it, unlike the send errors above.
    EXPECT_EQ(got.error().text, "error sending request for url (" + fake.url("/slow") + ")");

    // A zero time-out fails before the request reaches the server, so seen() still holds only the
    // first request.
    auto zero = http_send(http_get(fake.url("/slow"), 0ms));
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().kind, HttpErrorKind::Timeout);
    EXPECT_EQ(fake.seen().size(), 1u);
}

TEST(HttpClient, TimeOutWhileReadingTheBodyKeepsTheStatusAndFlagsTheBody) {
    FakeHttpServer fake;
    fake.get("/stall", [](const RecordedRequest&) {
        // The head arrives at once, but the body comes in chunks with 700 ms pauses, longer than
        // the 250 ms time-out, so the failure falls inside the body.
        FakeResponse stall = FakeResponse::text(500, "", "text/plain");
        stall.delivery = test::Delivery::Chunked;
        stall.chunks = {"part"};
        stall.chunk_pause = 700ms;
        return stall;
    });
    fake.start();

    auto got = http_send(http_get(fake.url("/stall"), 250ms));
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(got->status, 500);
    ASSERT_TRUE(got->body_error);
    EXPECT_EQ(got->body_error->kind, HttpErrorKind::BodyRead);
    // The status survives while the body is flagged, and the body text comes out empty.
    EXPECT_EQ(http_body_text(*got), "");
}

TEST(HttpClient, RedirectsFollowMethodRulesAndKeepSensitiveHeadersWithTheirHost) {
    FakeHttpServer fake;
    fake.post("/found", [&](const RecordedRequest&) {
        return FakeResponse::redirect(fake.url("/landing"), 302);
    });
    fake.post("/temporary", [&](const RecordedRequest&) {
        return FakeResponse::redirect(fake.url("/landing"), 307);
    });
    fake.post("/elsewhere", [&](const RecordedRequest&) {
        return FakeResponse::redirect(
            "http://localhost:" + std::to_string(fake.port()) + "/landing", 307);
    });
    fake.post("/nowhere", [](const RecordedRequest&) { return FakeResponse::text(302, "", ""); });
    fake.post("/loop", [](const RecordedRequest&) { return FakeResponse::redirect("/loop", 307); });
    auto landing = [](const RecordedRequest& request) {
        return FakeResponse::text(200, request.method + ":" + request.body, "text/plain");
    };
    fake.get("/landing", landing);
    fake.post("/landing", landing);
    fake.start();

    // x-key has its third field set to true and x-plain does not; the cases below show that the
    // marked header follows a redirect only to the same host.
    auto post_with_key = [&](const std::string& path) {
        HttpRequest request = http_post_json(fake.url(path), "{}", 5s);
        request.headers.push_back({"x-key", "k", true});
        request.headers.push_back({"x-plain", "p"});
        return http_send(request);
    };

    // A 302 after a POST becomes a GET without a body, so the landing page echoes GET with nothing
    // after the colon.
    auto found = post_with_key("/found");
    ASSERT_TRUE(found) << found.error().text;
    EXPECT_EQ(found->body, "GET:");

    // A 307 keeps both the method and the body, and on the same host the marked header goes along.
    auto temporary = post_with_key("/temporary");
    ASSERT_TRUE(temporary);
    EXPECT_EQ(temporary->body, "POST:{}");
    EXPECT_EQ(fake.seen().back().header("x-key"), "k");

    // localhost is a different host name from the one in fake.url, even though it reaches the same
    // server, so x-key is dropped while x-plain is kept.
    auto elsewhere = post_with_key("/elsewhere");
    ASSERT_TRUE(elsewhere) << elsewhere.error().text;
    EXPECT_EQ(elsewhere->body, "POST:{}");
    EXPECT_EQ(fake.seen().back().header("x-key"), std::nullopt);
    EXPECT_EQ(fake.seen().back().header("x-plain"), "p");

    // A redirect status without a Location header is not followed; the 302 itself comes back as
    // the response.
    auto nowhere = post_with_key("/nowhere");
    ASSERT_TRUE(nowhere) << nowhere.error().text;
    EXPECT_EQ(nowhere->status, 302);

    // /loop redirects to itself every time; the client stops eventually and reports a Redirect
    // error naming the URL it started from.
    auto loop = post_with_key("/loop");
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().kind, HttpErrorKind::Redirect);
    EXPECT_EQ(loop.error().text, "error following redirect for url (" + fake.url("/loop") + ")");
}

TEST(HttpClient, RequestsThatCannotBeBuiltAreRefusedBeforeSending) {
    // Refused before sending: an empty URL, a bare path, a host and port without a scheme, and an
    // ftp URL.
    for (const char* url : {"", "/v1/ask", "127.0.0.1:8080/v1/ask", "ftp://127.0.0.1/x"}) {
        auto got = http_send(http_get(url, 1s));
        ASSERT_FALSE(got) << url;
        EXPECT_EQ(got.error().kind, HttpErrorKind::InvalidRequest) << url;
    }
    FakeHttpServer fake;
    fake.get("/", [](const RecordedRequest&) { return FakeResponse{}; });
    fake.start();
    HttpRequest smuggling = http_get(fake.url("/"), 1s);
    // A CR LF inside a value would begin a new header line; the request is refused, and the fake
    // never sees a request at all.
    smuggling.headers.push_back({"Authorization", "Bearer k\r\nX-Injected: 1"});
    auto got = http_send(smuggling);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, HttpErrorKind::InvalidRequest);
    EXPECT_TRUE(fake.seen().empty());
}

TEST(HttpClient, BodyTextDecodesTheNamedCharset) {
    struct Case {
        const char* content_type;
        std::string body;
        std::string text;
    };
    // No charset or an unknown charset means UTF-8, and any bytes invalid in that encoding become
    // U+FFFD; a charset name that is not ASCII is likewise unknown, so caf\xE9 decodes to caf plus
    // one replacement character.
    const Case cases[] = {
        {"", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"text/plain; charset=ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
        {"text/plain;charset=\"latin1\"", "caf\xE9", "caf\xC3\xA9"},
        {"text/plain; charset=no-such-set", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"application/json",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"text/plain; charset=\xC3\xA9", "caf\xE9", "caf\xEF\xBF\xBD"},
        // The aliases of one table, the same on every build.
        {"text/plain; charset=cp1252", "\x80 caf\xE9", "\xE2\x82\xAC caf\xC3\xA9"},
        {"text/plain; charset=Windows-1252", "\x80", "\xE2\x82\xAC"},
        {"text/plain; charset=iso_8859-1", "caf\xE9", "caf\xC3\xA9"},
        {"text/plain; charset=ISO_8859-1:1987", "caf\xE9", "caf\xC3\xA9"},
        {"text/plain; charset=l1", "caf\xE9", "caf\xC3\xA9"},
        {"text/plain; charset=koi8-r", "\xC1", "\xD0\xB0"},
        {"text/plain; charset=us-ascii", "abc", "abc"},
        {"text/plain; charset=utf-16",
         std::string("\xFF\xFE"
                     "a\0\xE9\0",
                     6),
         "a\xC3\xA9"},
        {"text/plain; charset=UTF-16", std::string("\0a\0\xE9", 4), "a\xC3\xA9"},
        {"text/plain; charset=utf-16le", std::string("a\0=\xD8\0\xDE", 6), "a\xF0\x9F\x98\x80"},
        {"text/plain; charset=UTF-32BE", std::string("\0\0\0a", 4), "a"},
    };
    for (const Case& c : cases) {
        HttpResponse response;
        response.content_type = c.content_type;
        response.body = c.body;
        EXPECT_EQ(http_body_text(response), c.text) << c.content_type;
    }
}

TEST(HttpClient, StatusLineHasTheStandardPhrase) {
    EXPECT_EQ(http_status_line(429), "429 Too Many Requests");
    EXPECT_EQ(http_status_line(404), "404 Not Found");
    EXPECT_EQ(http_status_line(503), "503 Service Unavailable");
    // A code with no standard phrase gets a placeholder instead of a phrase.
    EXPECT_EQ(http_status_line(599), "599 <unknown status code>");
}

TEST(HttpClient, TimeoutSettingAcceptsOnlyPlainUnsignedNumbers) {
    struct Case {
        std::optional<std::string> text;
        std::chrono::milliseconds expected;
    };
    // A leading plus and leading zeros are accepted; an unset value, an empty string, a lone sign,
    // a minus, a blank, a unit or a fraction all give the 30 s default.
    const Case cases[] = {
        {"45", 45s},
        {"+45", 45s},
        {"0045", 45s},
        {"0", 0s},
        {std::nullopt, 30s},
        {"", 30s},
        {"+", 30s},
        {"-5", 30s},
        {" 45", 30s},
        {"45s", 30s},
        {"4.5", 30s},
        {"18446744073709551615", std::chrono::milliseconds::max()},
        {"18446744073709551616", 30s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timeout_from_setting(c.text, 30), c.expected) << c.text.value_or("(unset)");
    }
}

}  // namespace
}  // namespace velk::core
