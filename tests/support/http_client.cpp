/*
 * A blocking HTTP/1.1 test client over Boost.Beast that keeps one connection between requests.
 * send() connects when none is held, then writes the request and reads the reply through
 * State::run, which bounds each asynchronous step by the time-out and runs the io_context until it
 * ends. A connection is dropped after a failure or after a reply without keep-alive, so the next
 * send reconnects. A kept connection that the server closed meanwhile is tried once more on a
 * fresh one.
 */
#include "support/http_client.hpp"

// With g++ 12 and C++20, Asio needs <utility> first.
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <limits>
#include <optional>

namespace velk::test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

struct TestHttpClient::State {
    std::string host;
    int port = 0;
    std::chrono::milliseconds timeout;
    net::io_context io;
    std::optional<beast::tcp_stream> stream;
    beast::flat_buffer buffer;
    // Connection attempts, failed ones included, since it is counted before connecting.
    std::size_t opened = 0;

    // Runs the asynchronous operation `start` to its end under the time-out: the blocking call
    // that Beast's synchronous functions cannot bound.
    template <typename Start>
    error_code run(Start start) {
        error_code outcome;
        // The expiry is set anew for each operation, so the time-out bounds each connect, write or
        // read on its own, not the whole exchange.
        stream->expires_after(timeout);
        start([&outcome](error_code error, auto&&...) { outcome = error; });
        // restart() is needed because run() leaves the context stopped once it has run out of
        // work.
        io.restart();
        io.run();
        return outcome;
    }

    // Also clears the buffer, so bytes left over from the old connection are never parsed as part
    // of the next reply.
    void drop() {
        if (stream) {
            error_code ignored;
            stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
            stream->close();
            stream.reset();
        }
        buffer.clear();
    }

    Result<std::monostate, std::string> connect() {
        error_code error;
        // Only literal addresses are taken and no name is resolved, so "localhost" fails here.
        const auto address = net::ip::make_address(host, error);
        if (error) {
            return Unexpected("not an IP address: " + host);
        }
        stream.emplace(io);
        ++opened;
        const tcp::endpoint peer(address, static_cast<unsigned short>(port));
        error = run([&](auto done) { stream->async_connect(peer, done); });
        if (error) {
            drop();
            return Unexpected("connect: " + error.message());
        }
        return std::monostate{};
    }

    http::request<http::string_body> message(const ClientRequest& request) const {
        http::request<http::string_body> out;
        out.method_string(request.method);
        out.target(request.target);
        out.version(11);
        // An IPv6 literal is bracketed: host "::1" and port 8080 give "[::1]:8080".
        const bool v6 = host.find(':') != std::string::npos;
        out.set(http::field::host, (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port));
        // insert adds rather than replaces, so a caller's own Host field is sent besides the one
        // above.
        for (const auto& [name, value] : request.headers) {
            out.insert(name, value);
        }
        out.body() = request.body;
        // Either chunked framing or a Content-Length from prepare_payload, never both.
        if (request.chunked) {
            out.chunked(true);
        } else {
            out.prepare_payload();
        }
        out.keep_alive(true);
        return out;
    }

    // One exchange on the current connection; `stale` tells a connection that the server
    // had already closed from one that failed later.
    Result<ClientReply, std::string> exchange(const ClientRequest& request, bool& stale) {
        auto outgoing = message(request);
        error_code error =
            run([&](auto done) { http::async_write(*stream, outgoing, std::move(done)); });
        http::response_parser<http::string_body> parser;
        // Lifts the parser's default body limit so that large replies are read whole.
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        if (!error) {
            error =
                run([&](auto done) { http::async_read(*stream, buffer, parser, std::move(done)); });
        }
        if (error) {
            // Stale only when not a byte of the reply arrived and the error is one that a peer's
            // earlier close gives; a time-out, or a failure partway through a reply, is not stale.
            stale = !parser.got_some() &&
                    (error == http::error::end_of_stream || error == net::error::connection_reset ||
                     error == net::error::broken_pipe);
            drop();
            return Unexpected(request.method + " " + request.target + ": " + error.message());
        }
        const auto& response = parser.get();
        ClientReply reply;
        reply.status = static_cast<int>(response.result_int());
        for (const auto& field : response) {
            reply.headers.add(std::string(field.name_string()), std::string(field.value()));
        }
        reply.body = response.body();
        // Otherwise the connection is kept, with `buffer` holding any bytes read past this reply.
        if (!response.keep_alive()) {
            drop();
        }
        return reply;
    }
};

TestHttpClient::TestHttpClient(std::string host, int port, std::chrono::milliseconds timeout)
    : m_state(std::make_unique<State>()) {
    m_state->host = std::move(host);
    m_state->port = port;
    m_state->timeout = timeout;
}

// m_state is null in an object that was moved from.
TestHttpClient::~TestHttpClient() {
    if (m_state) {
        m_state->drop();
    }
}

TestHttpClient::TestHttpClient(TestHttpClient&&) noexcept = default;
TestHttpClient& TestHttpClient::operator=(TestHttpClient&&) noexcept = default;

Result<ClientReply, std::string> TestHttpClient::send(const ClientRequest& request) {
    State& state = *m_state;
    // Decided before connecting, so only a connection kept from an earlier send can lead to a
    // retry.
    const bool reused = state.stream.has_value();
    if (!reused) {
        if (auto connected = state.connect(); !connected) {
            return Unexpected(connected.error());
        }
    }
    bool stale = false;
    auto reply = state.exchange(request, stale);
    // A kept connection that the server closed meanwhile: once more on a fresh one.
    if (!reply && stale && reused) {
        if (auto connected = state.connect(); !connected) {
            return Unexpected(connected.error());
        }
        // The retry runs on a new connection, which connections_opened() counts; if it fails too,
        // that error is returned as it is.
        reply = state.exchange(request, stale);
    }
    return reply;
}

Result<ClientReply, std::string> TestHttpClient::get(const std::string& target) {
    ClientRequest request;
    request.target = target;
    return send(request);
}

Result<ClientReply, std::string> TestHttpClient::post(const std::string& target,
                                                      const std::string& body,
                                                      const char* content_type,
                                                      const HeaderList& headers) {
    ClientRequest request;
    request.method = "POST";
    request.target = target;
    request.body = body;
    request.headers = headers;
    // A null content type adds no field; otherwise Content-Type goes after the given headers.
    if (content_type != nullptr) {
        request.headers.emplace_back("Content-Type", content_type);
    }
    return send(request);
}

std::size_t TestHttpClient::connections_opened() const {
    return m_state->opened;
}

}  // namespace velk::test
