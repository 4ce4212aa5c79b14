#include "support/fake_http_server.hpp"

// With g++ 12 and C++20, Asio needs <utility> first.
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <regex>
#include <thread>

#include "support/ports.hpp"
#include "support/raw_connection.hpp"

namespace velk::test {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::string_view k_continue = "HTTP/1.1 100 Continue\r\n\r\n";

struct Route {
    std::string method;
    std::regex path;
    FakeHttpServer::Handler handler;
};

RecordedRequest record(const http::request<http::string_body>& request) {
    RecordedRequest recorded;
    recorded.method = std::string(request.method_string());
    recorded.target = std::string(request.target());
    const auto question = recorded.target.find('?');
    recorded.path = recorded.target.substr(0, question);
    if (question != std::string::npos) {
        recorded.query = recorded.target.substr(question + 1);
    }
    for (const auto& field : request) {
        recorded.headers.add(std::string(field.name_string()), std::string(field.value()));
    }
    recorded.body = request.body();
    return recorded;
}

template <typename Message>
void set_fields(Message& message, const FakeResponse& response, bool keep_alive) {
    message.result(static_cast<unsigned>(response.status));
    if (!response.content_type.empty()) {
        message.set(http::field::content_type, response.content_type);
    }
    for (const auto& [name, value] : response.headers) {
        message.insert(name, value);
    }
    message.keep_alive(keep_alive);
}

}  // namespace

// One accepted connection with a context of its own: its reads and writes wait inside that
// context, so stop() can end them from another thread on every system alike by handing the
// context a close.
struct Connection {
    net::io_context io;
    tcp::socket socket{io};

    // Runs the asynchronous operation `start` to its end.
    template <typename Start>
    error_code run(Start start) {
        error_code outcome;
        start([&outcome](error_code error, auto&&...) { outcome = error; });
        io.restart();
        io.run();
        return outcome;
    }
};

struct FakeHttpServer::State {
    net::io_context io;
    tcp::acceptor acceptor{io};
    int port = 0;
    std::thread accepting;

    mutable std::mutex mutex;
    std::condition_variable stop_signal;
    bool stopping = false;
    std::vector<Route> routes;
    Handler fallback = [](const RecordedRequest&) { return FakeResponse::text(404, "", ""); };
    std::vector<RecordedRequest> requests;
    std::size_t connections = 0;
    std::vector<std::shared_ptr<Connection>> open;
    std::vector<std::thread> serving;

    // Waits `time`, or less when the server stops; false when it stops.
    bool pause(std::chrono::milliseconds time) {
        std::unique_lock lock(mutex);
        return !stop_signal.wait_for(lock, time, [this] { return stopping; });
    }

    Handler handler_for(const RecordedRequest& request) {
        std::lock_guard lock(mutex);
        for (const Route& route : routes) {
            if (route.method == request.method && std::regex_match(request.path, route.path)) {
                return route.handler;
            }
        }
        return fallback;
    }

    void accept_loop() {
        for (;;) {
            auto connection = std::make_shared<Connection>();
            error_code error;
            acceptor.accept(connection->socket, error);
            std::lock_guard lock(mutex);
            if (stopping) {
                return;
            }
            if (error) {
                continue;
            }
            ++connections;
            open.push_back(connection);
            serving.emplace_back([this, connection] { serve(*connection); });
        }
    }

    void serve(Connection& connection) {
        boost::beast::flat_buffer buffer;
        try {
            while (answer_one(connection, buffer)) {
            }
        } catch (const std::exception&) {
            // A handler's fault ends its connection; the test sees the failed request.
        }
        error_code ignored;
        connection.socket.shutdown(tcp::socket::shutdown_send, ignored);
        connection.socket.close(ignored);
    }

    // Reads one request and answers it; false when the connection is to end.
    bool answer_one(Connection& connection, boost::beast::flat_buffer& buffer) {
        tcp::socket& socket = connection.socket;
        http::request_parser<http::string_body> parser;
        parser.header_limit(64 * 1024);
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        error_code error = connection.run(
            [&](auto done) { http::async_read_header(socket, buffer, parser, done); });
        if (error) {
            return false;
        }
        if (boost::beast::iequals(parser.get()[http::field::expect], "100-continue")) {
            error = connection.run(
                [&](auto done) { net::async_write(socket, net::buffer(k_continue), done); });
        }
        if (!error) {
            error =
                connection.run([&](auto done) { http::async_read(socket, buffer, parser, done); });
        }
        if (error) {
            return false;
        }
        const RecordedRequest request = record(parser.get());
        {
            std::lock_guard lock(mutex);
            requests.push_back(request);
        }
        const FakeResponse response = handler_for(request)(request);
        if (!pause(response.delay) || response.delivery == Delivery::HangUp) {
            return false;
        }
        if (response.delivery == Delivery::NeverAnswer) {
            std::unique_lock lock(mutex);
            stop_signal.wait(lock, [this] { return stopping; });
            return false;
        }
        const bool keep_alive = parser.get().keep_alive() && !response.close;
        const bool written = response.delivery == Delivery::Chunked
                                 ? write_chunked(connection, response, keep_alive)
                                 : write_whole(connection, response, keep_alive);
        return written && keep_alive;
    }

    static bool write_whole(Connection& connection, const FakeResponse& response, bool keep_alive) {
        http::response<http::string_body> message;
        set_fields(message, response, keep_alive);
        // These statuses carry no body by definition; a client would read the bytes as the
        // next reply.
        const bool bodiless =
            response.status < 200 || response.status == 204 || response.status == 304;
        if (!bodiless) {
            message.body() = response.body;
        }
        message.prepare_payload();
        return !connection.run(
            [&](auto done) { http::async_write(connection.socket, message, done); });
    }

    bool write_chunked(Connection& connection, const FakeResponse& response, bool keep_alive) {
        http::response<http::empty_body> message;
        set_fields(message, response, keep_alive);
        message.chunked(true);
        http::response_serializer<http::empty_body> serializer(message);
        tcp::socket& socket = connection.socket;
        error_code error =
            connection.run([&](auto done) { http::async_write_header(socket, serializer, done); });
        for (const std::string& chunk : response.chunks) {
            if (!chunk.empty() && !error) {
                error = connection.run([&](auto done) {
                    net::async_write(socket, http::make_chunk(net::buffer(chunk)), done);
                });
            }
            if (error || !pause(response.chunk_pause)) {
                return false;
            }
        }
        return !connection.run(
            [&](auto done) { net::async_write(socket, http::make_chunk_last(), done); });
    }
};

FakeHttpServer::FakeHttpServer() : m_state(std::make_unique<State>()) {}

FakeHttpServer::~FakeHttpServer() {
    stop();
}

void FakeHttpServer::route(std::string method, const std::string& path_pattern, Handler handler) {
    std::lock_guard lock(m_state->mutex);
    m_state->routes.push_back({std::move(method), std::regex(path_pattern), std::move(handler)});
}

void FakeHttpServer::get(const std::string& path_pattern, Handler handler) {
    route("GET", path_pattern, std::move(handler));
}

void FakeHttpServer::post(const std::string& path_pattern, Handler handler) {
    route("POST", path_pattern, std::move(handler));
}

void FakeHttpServer::fallback(Handler handler) {
    std::lock_guard lock(m_state->mutex);
    m_state->fallback = std::move(handler);
}

void FakeHttpServer::start() {
    State& state = *m_state;
    const tcp::endpoint loopback(net::ip::make_address("127.0.0.1"), 0);
    state.acceptor.open(loopback.protocol());
    state.acceptor.bind(loopback);
    state.acceptor.listen(net::socket_base::max_listen_connections);
    state.port = state.acceptor.local_endpoint().port();
    state.accepting = std::thread([&state] { state.accept_loop(); });
}

void FakeHttpServer::stop() {
    State& state = *m_state;
    if (!state.accepting.joinable()) {
        return;
    }
    {
        std::lock_guard lock(state.mutex);
        state.stopping = true;
        // A wait on a connection ends once its context has closed the socket.
        for (const std::shared_ptr<Connection>& connection : state.open) {
            // The server keeps the connection until its destructor, so a plain pointer is safe.
            net::post(connection->io, [raw = connection.get()] {
                error_code ignored;
                raw->socket.close(ignored);
            });
        }
    }
    state.stop_signal.notify_all();
    // A connection of our own is what ends a blocking accept on every system alike.
    { const RawConnection wake(state.port); }
    state.accepting.join();
    for (std::thread& thread : state.serving) {
        thread.join();
    }
    error_code ignored;
    state.acceptor.close(ignored);
}

int FakeHttpServer::port() const {
    return m_state->port;
}

std::string FakeHttpServer::url(const std::string& path) const {
    return loopback_url(m_state->port, path);
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

std::size_t FakeHttpServer::request_count() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->requests.size();
}

std::size_t FakeHttpServer::connection_count() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->connections;
}

}  // namespace velk::test
