// Bytes in as one client's connection would bring them (a head, a sized or chunked body with
// extensions and trailers, requests one after another), through velk-api's own connection
// code over loopback. Every input ends with the client closing its side, so every connection
// must end too, having answered only with well-formed status lines, and memory must stay
// within the limits the fuzzer is run with.

#include <utility>  // before Asio: g++ 12 in C++20 mode needs it first

#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "api/connection.hpp"
#include "core/tasks/growing_task_queue.hpp"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// No configuration folder (the built-in configuration), and a Gemini that refuses at once, so
// a question or a probe never leaves the machine.
std::optional<std::string> fuzz_environment(std::string_view name) {
    if (name == "VELK_GEMINI_BASE_URL") {
        return std::string("http://127.0.0.1:9");
    }
    return std::nullopt;
}

velk::api::ConnectionLimits short_limits() {
    velk::api::ConnectionLimits limits;
    limits.head_time = 500ms;
    limits.idle_time = 500ms;
    limits.body_time = 500ms;
    limits.write_time = 500ms;
    limits.drain_time = 500ms;
    return limits;
}

// One server loop for the whole run, listening on a loopback port of its own.
struct Server {
    Server()
        : pool(0, 16, 1s),
          context{fuzz_environment,
                  std::make_shared<spdlog::logger>(
                      "velk_api", std::make_shared<spdlog::sinks::null_sink_mt>())},
          services{context, pool, bodies, short_limits(), velk::api::OriginGuard()},
          guard(asio::make_work_guard(loop)),
          acceptor(loop, tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
          thread([this] {
              accept_next();
              loop.run();
          }) {}

    // Accepts connections on the loop and serves each there, going on after a failed accept
    // as the server's own listener does.
    void accept_next() {
        auto socket = std::make_shared<velk::api::ConnectionSocket>(loop.get_executor());
        acceptor.async_accept(*socket, [this, socket](const boost::system::error_code& error) {
            if (!error) {
                velk::api::serve_connection(std::move(*socket), services, idle,
                                            velk::api::ConnectionCount::Slot(count));
            }
            accept_next();
        });
    }

    velk::core::GrowingTaskQueue pool;
    velk::api::ServerContext context;
    velk::api::BodyBudget bodies;
    velk::api::ConnectionServices services;
    velk::api::IdleConnections idle;
    velk::api::ConnectionCount count;
    asio::io_context loop{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard;
    tcp::acceptor acceptor;
    std::thread thread;
};

Server& server() {
    static Server* const instance = new Server();
    return *instance;
}

// Every answer starts with a status line the server could have meant.
bool well_formed(const std::string& answers) {
    for (std::size_t at = 0; at < answers.size();) {
        if (answers.compare(at, 9, "HTTP/1.1 ") != 0) {
            return false;
        }
        const std::size_t end = answers.find("\r\n\r\n", at);
        if (end == std::string::npos) {
            return false;
        }
        if (answers.compare(at + 9, 1, "1") == 0) {  // 100 Continue: a head alone
            at = end + 4;
            continue;
        }
        const std::size_t length_at = answers.find("Content-Length: ", at);
        if (length_at == std::string::npos || length_at > end) {
            return false;
        }
        at = end + 4 + std::stoul(answers.substr(length_at + 16, 20));
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Server& running = server();
    asio::io_context client_loop;
    tcp::socket client(client_loop);
    boost::system::error_code error;
    // Ports still in TIME_WAIT from an earlier run come free within a minute.
    for (int attempt = 0; attempt < 600; ++attempt) {
        client.close(error);
        client.connect(running.acceptor.local_endpoint(), error);
        if (!error) {
            break;
        }
        std::this_thread::sleep_for(100ms);
    }
    if (error) {
        std::fprintf(stderr, "connect: %s\n", error.message().c_str());
        std::abort();
    }
    asio::write(client, asio::buffer(data, size), error);
    client.shutdown(tcp::socket::shutdown_send, error);
    std::string answers;
    asio::read(client, asio::dynamic_buffer(answers), error);
    // Closed with a reset, so that a long run does not use up the ports in TIME_WAIT.
    client.set_option(asio::socket_base::linger(true, 0), error);
    client.close(error);
    // A HEAD answer carries a length but no body, so only answers to other requests are
    // checked whole.
    const bool has_head =
        std::string_view(reinterpret_cast<const char*>(data), size).find("HEAD") !=
        std::string_view::npos;
    if (!has_head && !well_formed(answers)) {
        std::abort();
    }
    return 0;
}
