// The shared fake HTTP server speaks real HTTP/1.1: what the clients under test rely on.

#include "support/fake_http_server.hpp"

#include <gtest/gtest.h>

#include "core/http/client.hpp"
#include "support/http_client.hpp"
#include "support/raw_exchange.hpp"

namespace velk::test {
namespace {

using namespace std::chrono_literals;

TEST(FakeHttpServer, KeepsTheConnectionAndRecordsRequestsAsSent) {
    FakeHttpServer fake;
    fake.post("/echo/[a-z]+", [](const RecordedRequest& request) {
        return FakeResponse::text(201, request.body, "text/plain");
    });
    fake.start();

    TestHttpClient client("127.0.0.1", fake.port(), 5s);
    auto whole = client.post("/echo/one?key=a%20b&x", "{\"a\":1}", "application/json",
                             {{"X-Token", "a,  b;c=\"d\""}});
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(whole->status, 201);
    EXPECT_EQ(whole->body, "{\"a\":1}");
    EXPECT_EQ(whole->header("content-type"), "text/plain");

    ClientRequest chunked;
    chunked.method = "POST";
    chunked.target = "/echo/two";
    chunked.body = std::string(100000, 'z');
    chunked.chunked = true;
    auto unframed = client.send(chunked);
    ASSERT_TRUE(unframed) << unframed.error();
    EXPECT_EQ(unframed->body, chunked.body);

    auto missing = client.get("/echo/one");
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ(missing->status, 404);

    EXPECT_EQ(client.connections_opened(), 1u);
    EXPECT_EQ(fake.connection_count(), 1u);
    const auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/echo/one");
    EXPECT_EQ(seen[0].query, "key=a%20b&x");
    EXPECT_EQ(seen[0].target, "/echo/one?key=a%20b&x");
    EXPECT_EQ(seen[0].header("x-TOKEN"), "a,  b;c=\"d\"");
    EXPECT_EQ(seen[0].header("X-Missing"), std::nullopt);
    EXPECT_EQ(seen[1].header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(seen[1].body.size(), 100000u);
    EXPECT_EQ(seen[2].method, "GET");
}

TEST(FakeHttpServer, AnswersExpectContinueBeforeTheBodyIsSent) {
    FakeHttpServer fake;
    fake.post("/upload", [](const RecordedRequest& request) {
        return FakeResponse::text(200, "got " + request.body, "text/plain");
    });
    fake.start();
    const std::string reply =
        raw_exchange(fake.port(),
                     "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n"
                     "Expect: 100-continue\r\nConnection: close\r\n\r\nbody",
                     5s);
    EXPECT_EQ(reply.rfind("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    EXPECT_TRUE(reply.ends_with("got body")) << reply;
}

TEST(FakeHttpServer, FaultsReachTheClientAsTheyWouldFromARealPeer) {
    FakeHttpServer fake;
    fake.get("/hang-up", [](const RecordedRequest&) {
        FakeResponse response;
        response.delivery = Delivery::HangUp;
        return response;
    });
    fake.get("/silent", [](const RecordedRequest&) {
        FakeResponse response;
        response.delivery = Delivery::NeverAnswer;
        return response;
    });
    fake.get("/late", [](const RecordedRequest&) {
        FakeResponse response = FakeResponse::text(200, "late", "text/plain");
        response.delay = 1h;
        return response;
    });
    fake.start();

    auto hang_up = core::http_send(core::http_get(fake.url("/hang-up"), 5s));
    ASSERT_FALSE(hang_up);
    EXPECT_EQ(hang_up.error().kind, core::HttpErrorKind::Send);
    for (const char* path : {"/silent", "/late"}) {
        auto silent = core::http_send(core::http_get(fake.url(path), 200ms));
        ASSERT_FALSE(silent) << path;
        EXPECT_EQ(silent.error().kind, core::HttpErrorKind::Timeout) << path;
    }
    // Leaving the scope stops the server: the held answers are cut short, not waited for.
}

}  // namespace
}  // namespace velk::test
