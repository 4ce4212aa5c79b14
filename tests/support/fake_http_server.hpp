#pragma once

// The one fake HTTP server of the tests: a real HTTP/1.1 server on 127.0.0.1 and a free port,
// serving on threads of its own (keep-alive, Content-Length and chunked request bodies,
// "Expect: 100-continue"). Handlers are chosen by method and path; every request is recorded
// before its handler runs, so a test that got the reply sees the request too. Fake providers
// and the fake velk-api are configurations of it.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/headers.hpp"

namespace velk::test {

// How a handler's answer reaches the client.
enum class Delivery {
    Whole,        // status, head and body with Content-Length
    Chunked,      // the body in chunked framing: `chunks`, `chunk_pause` after each one
    NeverAnswer,  // holds the connection open and silent until the server stops
    HangUp,       // closes the connection without a byte of reply
};

// What a handler answers.
struct FakeResponse {
    int status = 200;
    std::string body;
    std::string content_type;  // empty: no Content-Type header
    HeaderList headers;        // more fields, written as given
    // Waited before anything is written; cut short when the server stops.
    std::chrono::milliseconds delay{0};
    Delivery delivery = Delivery::Whole;
    std::vector<std::string> chunks;  // with Delivery::Chunked (`body` is then not used)
    std::chrono::milliseconds chunk_pause{0};
    bool close = false;  // ends the connection after this answer even if the client keeps it alive

    static FakeResponse text(int status, std::string body, std::string content_type) {
        FakeResponse response;
        response.status = status;
        response.body = std::move(body);
        response.content_type = std::move(content_type);
        return response;
    }
    static FakeResponse redirect(std::string location, int status) {
        FakeResponse response;
        response.status = status;
        response.headers.emplace_back("Location", std::move(location));
        return response;
    }
};

class FakeHttpServer {
public:
    using Handler = std::function<FakeResponse(const RecordedRequest&)>;

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    // Serves `handler` for `method` on every path that `path_pattern` (an ECMAScript regular
    // expression) matches whole. The first route that matches wins; a request no route takes
    // goes to the fallback, which answers 404 unless set.
    void route(std::string method, const std::string& path_pattern, Handler handler);
    void get(const std::string& path_pattern, Handler handler);
    void post(const std::string& path_pattern, Handler handler);
    void fallback(Handler handler);

    // Binds 127.0.0.1 on a free port and serves until stop(); connections made before the
    // threads run wait in the listen queue.
    void start();
    // Ends every wait of a handler's answer, closes every connection and joins the threads.
    void stop();

    int port() const;
    // "http://127.0.0.1:PORT" followed by `path`.
    std::string url(const std::string& path = "") const;

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> seen() const { return requests(); }
    std::size_t request_count() const;
    // Connections accepted so far.
    std::size_t connection_count() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace velk::test
