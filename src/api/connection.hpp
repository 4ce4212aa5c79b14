#pragma once

// One client connection: its requests are read, routed and answered one after another, in
// order, on the thread that owns the socket; blocking work goes to the worker pool and its
// answer comes back to that thread.

#include <utility>  // before Asio: g++ 12 in C++20 mode needs it first

#include <boost/asio/basic_stream_socket.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>

#include "api/body_budget.hpp"
#include "api/call_room.hpp"
#include "api/connection_room.hpp"
#include "api/handlers.hpp"
#include "api/origin_guard.hpp"
#include "core/tasks/growing_task_queue.hpp"

namespace velk::api {

// What one connection may take of the server.
struct ConnectionLimits {
    // The request line and headers together, in bytes and in headers.
    std::size_t head_bytes = std::size_t{64} * 1024;
    std::size_t header_count = 100;
    // A whole request head must arrive within this time, however slowly it trickles.
    std::chrono::milliseconds head_time{std::chrono::seconds(10)};
    // A kept-alive connection with no request under way is closed after this time.
    std::chrono::milliseconds idle_time{std::chrono::seconds(5)};
    // Reading a body, and writing an answer, each within this time.
    std::chrono::milliseconds body_time{std::chrono::seconds(30)};
    std::chrono::milliseconds write_time{std::chrono::seconds(30)};
    // Before a connection is closed with bytes still coming, they are read and dropped for at
    // most this long and this much, so that the client reads the answer instead of a reset.
    std::chrono::milliseconds drain_time{std::chrono::seconds(5)};
    std::size_t drain_bytes = std::size_t{16} * 1024 * 1024;
    // How long a question waits for a place among those that may wait on a provider.
    std::chrono::milliseconds call_wait{std::chrono::seconds(30)};
};

// What every connection shares; it outlives them all.
struct ConnectionServices {
    const ServerContext& context;
    core::GrowingTaskQueue& pool;
    BodyBudget& bodies;
    ConnectionLimits limits;
    OriginGuard origin_guard;
    // The questions that may wait on a provider at once; none: no bound.
    CallRoom* calls = nullptr;
};

// A socket bound to one network thread's loop (its concrete executor costs no indirection).
using ConnectionSocket =
    boost::asio::basic_stream_socket<boost::asio::ip::tcp, boost::asio::io_context::executor_type>;

// Serves `socket` until the client leaves, a limit ends the connection, or `idle` closes it to
// make room; `slot` counts it among the open connections while it lives. Call it on the
// socket's own executor, whose thread owns `idle`; it returns at once and the connection lives
// on by itself.
void serve_connection(ConnectionSocket socket, const ConnectionServices& services,
                      IdleConnections& idle, ConnectionCount::Slot slot);

}  // namespace velk::api
