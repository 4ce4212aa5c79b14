#include "api/server.hpp"

#include <utility>  // before Asio: g++ 12 in C++20 mode needs it first

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "api/address.hpp"
#include "api/connection.hpp"
#include "api/logging.hpp"
#include "core/tasks/growing_task_queue.hpp"
#include "core/text/utf8.hpp"
#include "core/text/visible_controls.hpp"
#include "platform/descriptor_limits.hpp"
#include "platform/error_text.hpp"
#include "platform/process.hpp"
#include "platform/signals.hpp"
#include "platform/sockets.hpp"

namespace velk::api {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr int k_startup_failure = 101;
constexpr int k_listen_backlog = 1024;
constexpr std::size_t k_max_workers = 4096;
constexpr auto k_worker_idle_time = std::chrono::seconds(10);
constexpr auto k_accept_retry_pause = std::chrono::seconds(1);
// Once an idle connection has been closed for room, its descriptor is free almost at once.
constexpr auto k_room_retry_pause = std::chrono::milliseconds(10);
// How long accepting waits for connections closed for room to go before it takes more.
constexpr auto k_room_wait = std::chrono::milliseconds(1);
// Accepted connections may run ahead of those closed for room by this share of the cap (one
// in this many), which stays well within the reserve.
constexpr std::size_t k_room_lag_share = 8;
// The descriptors kept back from connections and calls for the server's own use (the log,
// accepting), and for the configuration's files that each network thread reads (a folder, a
// folder above it and a file at once).
constexpr std::size_t k_reserved_descriptors = 8;
constexpr std::size_t k_reads_per_thread = 3;
// Of the rest, connections may take this share; the remainder is for calls to providers.
constexpr std::size_t k_connection_share_percent = 75;
// What a call to a provider holds while it runs: its socket, the transport's wake-up pair and
// the configuration's files that a worker reads.
constexpr std::size_t k_call_descriptors = 5;

std::string os_error(const boost::system::error_code& error) {
    return platform::error_text(error.value()) + " (os error " + std::to_string(error.value()) +
           ")";
}

// Accept failures that concern one incoming connection only.
bool is_connection_error(const boost::system::error_code& error) {
    return error == asio::error::connection_aborted || error == asio::error::connection_refused ||
           error == asio::error::connection_reset;
}

bool is_descriptor_shortage(const boost::system::error_code& error) {
    return error == asio::error::no_descriptors ||
           error == boost::system::errc::too_many_files_open_in_system;
}

// Accept failures that a moment may mend: descriptors, buffers or memory running out.
bool is_resource_shortage(const boost::system::error_code& error) {
    return is_descriptor_shortage(error) || error == asio::error::no_buffer_space ||
           error == asio::error::no_memory;
}

// How many connections may be open at once and how many of their questions may wait on a
// provider, so that what the server admits always finds its descriptors; nothing where
// descriptors are not limited.
struct DescriptorShares {
    std::optional<std::size_t> connections;
    std::optional<std::size_t> calls;
};

DescriptorShares descriptor_shares(std::size_t network_threads) {
    const auto spare = platform::spare_file_descriptors();
    if (!spare) {
        return {};
    }
    const std::size_t reserve = k_reserved_descriptors + k_reads_per_thread * network_threads;
    const std::size_t available = *spare > reserve ? *spare - reserve : 0;
    const std::size_t connections =
        std::max<std::size_t>(1, available * k_connection_share_percent / 100);
    // Accepting may run ahead of the cap by its lag for a moment.
    const std::size_t most_open = connections + connections / k_room_lag_share;
    const std::size_t left = available > most_open ? available - most_open : 0;
    return {connections, std::max<std::size_t>(1, left / k_call_descriptors)};
}

std::string setting(const EnvLookup& env, std::string_view name, std::string_view fallback) {
    auto value = env(name);
    if (value && core::is_valid_utf8(*value)) {
        return *value;
    }
    return std::string(fallback);
}

tcp::endpoint endpoint_of(const SocketAddress& address) {
    if (address.is_v6) {
        asio::ip::address_v6::bytes_type bytes{};
        std::copy(address.bytes.begin(), address.bytes.end(), bytes.begin());
        return {asio::ip::address_v6(bytes, address.scope_id), address.port};
    }
    asio::ip::address_v4::bytes_type bytes{};
    std::copy_n(address.bytes.begin(), bytes.size(), bytes.begin());
    return {asio::ip::address_v4(bytes), address.port};
}

// One network thread's event loop and the connections on it that wait on their clients.
struct NetworkLoop {
    // Before the loop, so that it outlives the connections the loop's end destroys.
    IdleConnections idle;
    asio::io_context context{1};
    // Connections handed to this loop that it has not taken up yet: they wait on their clients
    // too, but are not on `idle` until it does.
    std::atomic<std::size_t> taking_up{0};
};

// One event loop per core, each on a thread of its own, so that a connection's work never
// crosses threads and no loop waits on a lock shared with the others.
class NetworkThreads {
public:
    // Throws std::system_error when a thread cannot be started.
    NetworkThreads(std::size_t count, spdlog::logger& logger) {
        for (std::size_t i = 0; i < count; ++i) {
            m_loops.push_back(std::make_unique<NetworkLoop>());
            m_guards.push_back(asio::make_work_guard(m_loops.back()->context));
            // A loop opens the descriptors of its event queue with its first timer or socket:
            // now, so that they are counted before the connections' cap is set.
            asio::steady_timer opens_queue(m_loops.back()->context);
        }
        try {
            for (auto& loop : m_loops) {
                m_threads.emplace_back(
                    [context = &loop->context, &logger] { run_loop(*context, logger); });
            }
        } catch (...) {
            stop();
            throw;
        }
    }

    ~NetworkThreads() { stop(); }

    NetworkThreads(const NetworkThreads&) = delete;
    NetworkThreads& operator=(const NetworkThreads&) = delete;

    // The loops take new connections in turn.
    NetworkLoop& next() {
        NetworkLoop& loop = *m_loops[m_next];
        m_next = (m_next + 1) % m_loops.size();
        return loop;
    }

    // True while a loop has connections handed to it that it has not taken up yet.
    bool taking_up() const {
        return std::any_of(m_loops.begin(), m_loops.end(), [](const auto& loop) {
            return loop->taking_up.load(std::memory_order_relaxed) > 0;
        });
    }

    // Has the loop whose idle connection has waited longest close it; false when no
    // connection on any loop waits on its client.
    bool close_longest_idle() {
        NetworkLoop* chosen = nullptr;
        std::optional<IdleConnections::Clock::time_point> longest;
        for (auto& loop : m_loops) {
            const auto since = loop->idle.longest_idle_since();
            if (since && (!longest || *since < *longest)) {
                longest = since;
                chosen = loop.get();
            }
        }
        if (chosen == nullptr) {
            return false;
        }
        asio::post(chosen->context,
                   [chosen, seen = *longest] { chosen->idle.close_longest_idle(seen); });
        return true;
    }

private:
    // A failure that escapes a handler (memory running out) has already ended the connection
    // that handler held; the loop goes on serving the others.
    static void run_loop(asio::io_context& context, spdlog::logger& logger) {
        for (;;) {
            try {
                context.run();
                return;
            } catch (const std::exception& error) {
                logger.error("network thread: {}", error.what());
            } catch (...) {
                logger.error("network thread: unknown failure");
            }
        }
    }

    void stop() {
        for (auto& loop : m_loops) {
            loop->context.stop();
        }
        for (auto& thread : m_threads) {
            thread.join();
        }
        m_threads.clear();
    }

    std::vector<std::unique_ptr<NetworkLoop>> m_loops;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> m_guards;
    std::vector<std::thread> m_threads;
    std::size_t m_next = 0;
};

// The one listening socket: accepts on its own loop and hands each connection to the next
// network thread. Past the cap it closes the connection that has waited longest on its client
// to make room, and the newcomer only when every connection is being answered.
class Listener {
public:
    Listener(asio::io_context& context, NetworkThreads& threads, ConnectionServices services)
        : m_acceptor(context), m_retry(context), m_threads(threads), m_services(services) {}

    // A second server on a busy address is refused at the bind, on every system.
    Result<void, std::string> bind(const tcp::endpoint& endpoint) {
        boost::system::error_code error;
        if (m_acceptor.open(endpoint.protocol(), error); error) {
            return Unexpected(os_error(error));
        }
        // "::" means every address, IPv4 ones too, as Linux has it by default; Windows would
        // otherwise listen on IPv6 alone, out of reach of a client asking 127.0.0.1.
        if (endpoint.address().is_v6() && endpoint.address().is_unspecified()) {
            if (m_acceptor.set_option(asio::ip::v6_only(false), error); error) {
                return Unexpected(os_error(error));
            }
        }
        if (auto option = platform::set_listener_address_option(
                static_cast<std::uintptr_t>(m_acceptor.native_handle()));
            !option) {
            return option;
        }
        if (m_acceptor.bind(endpoint, error); error) {
            return Unexpected(os_error(error));
        }
        if (m_acceptor.listen(k_listen_backlog, error); error) {
            return Unexpected(os_error(error));
        }
        return {};
    }

    // Connections past `cap` make room (nothing: no cap).
    void set_cap(std::optional<std::size_t> cap) { m_cap = cap; }

    // The socket is made on the loop that will serve it, so the connection never changes
    // threads.
    void accept() {
        if (m_cap && m_count.open() > *m_cap + *m_cap / k_room_lag_share) {
            m_retry.expires_after(k_room_wait);
            m_retry.async_wait([this](const boost::system::error_code&) { accept(); });
            return;
        }
        NetworkLoop& loop = m_threads.next();
        auto socket = std::make_unique<ConnectionSocket>(loop.context.get_executor());
        ConnectionSocket& accepted = *socket;
        m_acceptor.async_accept(accepted, [this, &loop, socket = std::move(socket)](
                                              const boost::system::error_code& error) mutable {
            on_accept(error, std::move(*socket), loop);
        });
    }

private:
    void on_accept(const boost::system::error_code& error, ConnectionSocket socket,
                   NetworkLoop& loop) {
        if (!error) {
            admit(std::move(socket), ConnectionCount::Slot(m_count), loop);
            return;
        }
        if (is_connection_error(error)) {
            accept();
            return;
        }
        m_services.context.logger->error("accept error: {}", os_error(error));
        // Anything but a shortage concerns what was being accepted, not the listener: a pause
        // would hold every client up behind it.
        if (!is_resource_shortage(error)) {
            accept();
            return;
        }
        // Out of descriptors or memory: make room where an idle connection can give it, and
        // give the server a moment to recover.
        const bool made_room = is_descriptor_shortage(error) && m_threads.close_longest_idle();
        m_retry.expires_after(made_room ? k_room_retry_pause : k_accept_retry_pause);
        m_retry.async_wait([this](const boost::system::error_code&) { accept(); });
    }

    // Past the cap, room is made by closing the connection that has waited longest on its
    // client. Connections accepted a moment ago are seen only once their loop has taken them up
    // (a busy machine may take a while): until then the newcomer waits with them, and accepting
    // waits with it.
    void admit(ConnectionSocket socket, ConnectionCount::Slot slot, NetworkLoop& loop) {
        boost::system::error_code ignored;
        if (m_cap && m_count.open() > *m_cap && !m_threads.close_longest_idle()) {
            if (m_threads.taking_up()) {
                m_retry.expires_after(k_room_wait);
                m_retry.async_wait([this, socket = std::move(socket), slot = std::move(slot),
                                    &loop](const boost::system::error_code&) mutable {
                    admit(std::move(socket), std::move(slot), loop);
                });
                return;
            }
            socket.close(ignored);
            accept();
            return;
        }
        socket.set_option(tcp::no_delay(true), ignored);
        auto executor = socket.get_executor();
        ++loop.taking_up;
        asio::post(executor,
                   [socket = std::move(socket), slot = std::move(slot), &loop, this]() mutable {
                       // Taken up once it is on `idle`, or once starting it has failed.
                       const struct TakenUp {
                           std::atomic<std::size_t>& count;
                           ~TakenUp() { --count; }
                       } taken{loop.taking_up};
                       serve_connection(std::move(socket), m_services, loop.idle, std::move(slot));
                   });
        accept();
    }

    tcp::acceptor m_acceptor;
    asio::steady_timer m_retry;
    NetworkThreads& m_threads;
    ConnectionServices m_services;
    ConnectionCount m_count;
    std::optional<std::size_t> m_cap;
};

}  // namespace

int serve_api(const EnvLookup& env, std::ostream& err) {
    // Many clients at once need many descriptors.
    platform::raise_open_file_limit();
    // A log reader that goes away must not take the server with it.
    platform::ignore_broken_pipe();

    const ServerContext context{env, install_logger(env)};
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::optional<core::GrowingTaskQueue> pool;
    std::optional<NetworkThreads> threads;
    try {
        // The memory of a burst of provider calls goes back once its workers have left.
        pool.emplace(0, k_max_workers, k_worker_idle_time, &platform::release_free_memory);
        threads.emplace(cores, *context.logger);
    } catch (const std::system_error& error) {
        err << "Failed building the Runtime: " << error.what() << "\n";
        return k_startup_failure;
    }

    const std::string host = setting(env, "VELK_API_HOST", "127.0.0.1");
    const std::string port = setting(env, "VELK_API_PORT", "8080");
    const auto address = parse_socket_address(host + ":" + port);
    if (!address) {
        err << "invalid address: " << address.error() << ": \""
            << core::make_controls_visible_on_one_line(host + ":" + port)
            << "\" (from VELK_API_HOST and VELK_API_PORT)\n";
        return k_startup_failure;
    }
    const std::string shown = format_socket_address(*address);
    context.logger->info("VELK API starting on {}", shown);

    asio::io_context accept_context(1);
    // Every descriptor the server holds for itself is open by now, but the listener's own,
    // which the reserve counts.
    const DescriptorShares shares = descriptor_shares(cores);
    std::optional<CallRoom> calls;
    if (shares.calls) {
        calls.emplace(*shares.calls);
    }
    BodyBudget bodies;
    Listener listener(
        accept_context, *threads,
        ConnectionServices{
            context, *pool, bodies, {}, OriginGuard(*address), calls ? &*calls : nullptr});
    if (auto bound = listener.bind(endpoint_of(*address)); !bound) {
        err << bound.error() << ": listening on " << shown << "\n";
        return k_startup_failure;
    }
    listener.set_cap(shares.connections);
    context.logger->debug("serving up to {} connections and {} provider calls at once",
                          shares.connections ? std::to_string(*shares.connections) : "any",
                          shares.calls ? std::to_string(*shares.calls) : "any");
    context.logger->info("VELK API listening on {}", shown);

    listener.accept();
    for (;;) {
        accept_context.run();
        accept_context.restart();
    }
}

}  // namespace velk::api
