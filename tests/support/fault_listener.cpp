#include "support/fault_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>

#include "support/ports.hpp"
#include "support/raw_exchange.hpp"

namespace velk::test {

namespace {

constexpr std::string_view k_garbage = "\x01\x02 not http at all \xff\xfe\r\n\r\n";

}  // namespace

FaultListener::FaultListener(RawBehaviour behaviour)
    : FaultListener(behaviour == RawBehaviour::SendGarbage ? std::string(k_garbage)
                                                           : std::string()) {
    m_hold = behaviour == RawBehaviour::NeverAnswer;
}

FaultListener::FaultListener(std::string reply) : m_reply(std::move(reply)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 64) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("fault listener: cannot listen on loopback");
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

FaultListener::~FaultListener() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_thread.join();
    ::close(m_listener);
    for (const int fd : m_open) {
        ::close(fd);
    }
}

std::string FaultListener::base_url() const {
    return loopback_url(m_port);
}

std::string FaultListener::url(const std::string& path) const {
    return loopback_url(m_port, path);
}

std::size_t FaultListener::connection_count() const {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

std::vector<std::string> FaultListener::heads() const {
    std::lock_guard lock(m_mutex);
    return m_heads;
}

void FaultListener::serve() {
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                return;
            }
        }
        // Short polls, so the destructor is heard without a second channel.
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        if (m_hold) {
            std::lock_guard lock(m_mutex);
            ++m_connections;
            m_open.push_back(fd);
            continue;
        }
        // Up to the end of the request head, so the client has really sent something.
        std::string head = receive_until(fd, std::chrono::seconds(2), "\r\n\r\n");
        {
            std::lock_guard lock(m_mutex);
            ++m_connections;
            m_heads.push_back(std::move(head));
        }
        if (!m_reply.empty()) {
            (void)::send(fd, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
        }
        ::close(fd);
    }
}

}  // namespace velk::test
