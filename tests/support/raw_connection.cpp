#include "support/raw_connection.hpp"

// With g++ 12 and C++20, Asio needs <utility> first.
#include <utility>

#include <array>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <stdexcept>
#include <thread>

namespace velk::test {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

tcp::endpoint loopback(int port) {
    return {net::ip::address_v4::loopback(), static_cast<unsigned short>(port)};
}

}  // namespace

// Each connection runs its own context, so reads with a time limit never wait on another
// connection's work.
struct RawConnection::State {
    net::io_context io;
    tcp::socket socket{io};
    bool connected = false;
    bool closed = false;
};

RawConnection::RawConnection(int port) : m_state(std::make_unique<State>()) {
    error_code error;
    m_state->socket.connect(loopback(port), error);
    m_state->connected = !error;
}

RawConnection::RawConnection(std::unique_ptr<State> state) : m_state(std::move(state)) {}

RawConnection::~RawConnection() {
    error_code ignored;
    m_state->socket.close(ignored);
}

bool RawConnection::connected() const {
    return m_state->connected;
}

bool RawConnection::closed() const {
    return m_state->closed;
}

bool RawConnection::send(std::string_view bytes) {
    error_code error;
    net::write(m_state->socket, net::buffer(bytes.data(), bytes.size()), error);
    return !error;
}

std::string RawConnection::read(std::chrono::milliseconds quiet, std::string_view text) {
    State& state = *m_state;
    std::string received;
    std::array<char, 4096> buffer{};
    while (!state.closed && (text.empty() || received.find(text) == std::string::npos)) {
        bool done = false;
        error_code outcome;
        std::size_t got = 0;
        state.socket.async_read_some(net::buffer(buffer),
                                     [&](const error_code& error, std::size_t count) {
                                         done = true;
                                         outcome = error;
                                         got = count;
                                     });
        state.io.restart();
        state.io.run_for(quiet);
        if (!done) {
            // Silent for `quiet`: the read ends, keeping what a late completion brought.
            state.socket.cancel();
            state.io.restart();
            state.io.run();
            received.append(buffer.data(), got);
            break;
        }
        received.append(buffer.data(), got);
        if (outcome) {
            state.closed = true;
        }
    }
    return received;
}

struct LoopbackListener::State {
    net::io_context io;
    tcp::acceptor acceptor{io};
    std::atomic<bool> stopping = false;
};

LoopbackListener::LoopbackListener() : m_state(std::make_unique<State>()) {
    tcp::acceptor& acceptor = m_state->acceptor;
    error_code error;
    acceptor.open(tcp::v4(), error);
    if (!error) {
        acceptor.bind(loopback(0), error);
    }
    if (!error) {
        acceptor.listen(net::socket_base::max_listen_connections, error);
    }
    if (error) {
        throw std::runtime_error("cannot listen on loopback: " + error.message());
    }
}

LoopbackListener::~LoopbackListener() = default;

int LoopbackListener::port() const {
    return m_state->acceptor.local_endpoint().port();
}

std::unique_ptr<RawConnection> LoopbackListener::accept() {
    for (;;) {
        auto connection = std::make_unique<RawConnection::State>();
        error_code error;
        m_state->acceptor.accept(connection->socket, error);
        if (m_state->stopping) {
            return nullptr;
        }
        if (!error) {
            connection->connected = true;
            return std::unique_ptr<RawConnection>(new RawConnection(std::move(connection)));
        }
        // Out of descriptors, say: a moment for some to be freed rather than a busy loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void LoopbackListener::stop() {
    m_state->stopping = true;
    // A connection of our own is what ends a blocking accept on every system alike.
    const RawConnection wake(port());
}

}  // namespace velk::test
