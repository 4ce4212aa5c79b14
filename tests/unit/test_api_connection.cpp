// velk-api's connection code over loopback with a budget for request bodies small enough that
// a handful of connections reach it.

#include "api/connection.hpp"

#include <utility>  // before Asio: g++ 12 in C++20 mode needs it first

#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "support/raw_connection.hpp"

namespace velk::api {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using test::RawConnection;

constexpr std::size_t k_kib = 1024;

// No configuration folder (the built-in configuration), and a Gemini that refuses at once.
std::optional<std::string> test_environment(std::string_view name) {
    if (name == "VELK_GEMINI_BASE_URL") {
        return std::string("http://127.0.0.1:9");
    }
    return std::nullopt;
}

// One network loop that accepts on a loopback port and serves each connection there.
class ConnectionServer {
public:
    explicit ConnectionServer(BodyBudgetSizes sizes)
        : m_pool(0, 4, 1s),
          m_context{test_environment,
                    std::make_shared<spdlog::logger>(
                        "velk_api", std::make_shared<spdlog::sinks::null_sink_mt>())},
          m_bodies(sizes),
          m_services{m_context, m_pool, m_bodies, {}, OriginGuard()},
          m_guard(asio::make_work_guard(m_loop)),
          m_acceptor(m_loop, tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
          m_thread([this] {
              accept_next();
              m_loop.run();
          }) {}

    ~ConnectionServer() {
        m_loop.stop();
        m_thread.join();
    }

    ConnectionServer(const ConnectionServer&) = delete;
    ConnectionServer& operator=(const ConnectionServer&) = delete;

    int port() const { return m_acceptor.local_endpoint().port(); }

    // Waits (a few seconds at most) until the bodies being read hold `bytes`; what they hold.
    std::size_t await_held(std::size_t bytes) const {
        for (int i = 0; i < 500 && m_bodies.held() != bytes; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        return m_bodies.held();
    }

private:
    void accept_next() {
        auto socket = std::make_shared<ConnectionSocket>(m_loop.get_executor());
        m_acceptor.async_accept(*socket, [this, socket](const boost::system::error_code& error) {
            if (!error) {
                serve_connection(std::move(*socket), m_services, m_idle,
                                 ConnectionCount::Slot(m_count));
            }
            accept_next();
        });
    }

    core::GrowingTaskQueue m_pool;
    ServerContext m_context;
    BodyBudget m_bodies;
    ConnectionServices m_services;
    IdleConnections m_idle;
    ConnectionCount m_count;
    asio::io_context m_loop{1};
    asio::executor_work_guard<asio::io_context::executor_type> m_guard;
    tcp::acceptor m_acceptor;
    std::thread m_thread;
};

std::string ask_head(std::size_t length) {
    return "POST /v1/ask HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Content-Length: " +
           std::to_string(length) + "\r\n\r\n";
}

// A question body of exactly `length` bytes.
std::string question_of(std::size_t length) {
    const std::string start = "{\"message\":\"";
    return start + std::string(length - start.size() - 2, 'a') + "\"}";
}

// All of a body of `length` bytes but its last byte, then the client stalls.
std::unique_ptr<RawConnection> stalled_body(int port, std::size_t length) {
    auto connection = std::make_unique<RawConnection>(port);
    EXPECT_TRUE(connection->send(ask_head(length) + question_of(length).substr(0, length - 1)));
    return connection;
}

TEST(ApiConnection, BodiesHoldWhatHasArrivedWithinOneBudget) {
    // Large bodies may hold 224 KiB together; the last 32 KiB are for bodies of 8 KiB at most.
    ConnectionServer server(BodyBudgetSizes{256 * k_kib, 8 * k_kib, 32 * k_kib});

    // A declared length is not held before its bytes come.
    auto declared_only = std::make_unique<RawConnection>(server.port());
    ASSERT_TRUE(declared_only->send(ask_head(2 * 1024 * k_kib) + "{\"message\""));
    EXPECT_EQ(server.await_held(4 * k_kib), 4 * k_kib);
    declared_only.reset();
    EXPECT_EQ(server.await_held(0), 0U);

    auto first = stalled_body(server.port(), 100 * k_kib);
    EXPECT_EQ(server.await_held(100 * k_kib), 100 * k_kib);
    auto second = stalled_body(server.port(), 100 * k_kib);
    EXPECT_EQ(server.await_held(200 * k_kib), 200 * k_kib);

    // The third would take the bodies past what large ones may hold: refused, and closed.
    auto third = stalled_body(server.port(), 100 * k_kib);
    const std::string refusal = third->read(5s, "later");
    EXPECT_EQ(refusal.rfind("HTTP/1.1 503 ", 0), 0U) << refusal;
    EXPECT_NE(refusal.find("Connection: close\r\n"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("Failed to buffer the request body: "), std::string::npos) << refusal;
    third->read(5s);
    EXPECT_TRUE(third->closed());
    EXPECT_EQ(server.await_held(200 * k_kib), 200 * k_kib);

    // A question of ordinary size is still answered while the two stall.
    RawConnection question(server.port());
    const std::string body = question_of(200);
    ASSERT_TRUE(question.send(ask_head(body.size()) + body));
    const std::string answer = question.read(5s, "}");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0U) << answer;

    // Their room comes back when they go.
    first.reset();
    second.reset();
    EXPECT_EQ(server.await_held(0), 0U);
}

}  // namespace
}  // namespace velk::api
