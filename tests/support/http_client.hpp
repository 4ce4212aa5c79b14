#pragma once

// A small blocking HTTP/1.1 client for tests that call a server under test: any method, headers
// as given (none added but Host and the body's framing), a body sent whole or chunked, and one
// connection kept alive across calls while the server allows it.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "support/headers.hpp"

namespace velk::test {

struct ClientReply {
    int status = 0;
    HeaderFields headers;
    std::string body;

    // The header's value, or the empty text when there is none.
    std::string header(std::string_view name) const { return headers.get(name).value_or(""); }
};

struct ClientRequest {
    std::string method = "GET";
    std::string target = "/";
    HeaderList headers;
    std::string body;
    bool chunked = false;  // the body in chunked framing instead of with Content-Length
};

class TestHttpClient {
public:
    // `host` is an IP address ("127.0.0.1", "::1"); `timeout` bounds each whole exchange.
    TestHttpClient(std::string host, int port,
                   std::chrono::milliseconds timeout = std::chrono::seconds(60));
    ~TestHttpClient();
    TestHttpClient(TestHttpClient&&) noexcept;
    TestHttpClient& operator=(TestHttpClient&&) noexcept;

    // Sends the request on the kept connection (a new one when there is none or the server
    // closed it) and reads the reply. The error text says what failed.
    Result<ClientReply, std::string> send(const ClientRequest& request);

    Result<ClientReply, std::string> get(const std::string& target);
    // POSTs `body`; a null `content_type` sends no Content-Type header.
    Result<ClientReply, std::string> post(const std::string& target, const std::string& body,
                                          const char* content_type, const HeaderList& headers = {});

    // Connections opened so far: one while every exchange kept its connection alive.
    std::size_t connections_opened() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace velk::test
