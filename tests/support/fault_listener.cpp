/*
 * Accepts loopback connections on a thread of its own. For each connection it either keeps it open
 * and unread, or reads the request head, records it, writes the fixed reply and lets the
 * connection go. The mode and reply are fixed at construction; the destructor stops the listener
 * to end the accept loop, then joins.
 */
#include "support/fault_listener.hpp"

#include <string_view>

#include "support/ports.hpp"

namespace velk::test {

namespace {

constexpr std::string_view k_garbage = "\x01\x02 not http at all \xff\xfe\r\n\r\n";

}  // namespace

// CloseAtOnce gives an empty reply without holding, SendGarbage the fixed non-HTTP bytes, and
// NeverAnswer holding.
FaultListener::FaultListener(RawBehaviour behaviour)
    : FaultListener(behaviour == RawBehaviour::SendGarbage ? std::string(k_garbage) : std::string(),
                    behaviour == RawBehaviour::NeverAnswer) {}

FaultListener::FaultListener(std::string reply) : FaultListener(std::move(reply), false) {}

FaultListener::FaultListener(std::string reply, bool hold)
    : m_hold(hold), m_reply(std::move(reply)), m_port(m_listener.port()) {
    // Started last, after every member that serve() reads has been set.
    m_thread = std::thread([this] { serve(); });
}

FaultListener::~FaultListener() {
    m_listener.stop();
    m_thread.join();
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
    // A null from accept(), as after stop(), ends the loop.
    while (std::unique_ptr<RawConnection> connection = m_listener.accept()) {
        // Held connections are only counted and kept in `m_open` until the listener is destroyed;
        // no head is read from them.
        if (m_hold) {
            std::lock_guard lock(m_mutex);
            ++m_connections;
            m_open.push_back(std::move(connection));
            continue;
        }
        // Up to the end of the request head, so the client has really sent something.
        std::string head = connection->read(std::chrono::seconds(2), "\r\n\r\n");
        {
            std::lock_guard lock(m_mutex);
            ++m_connections;
            m_heads.push_back(std::move(head));
        }
        // An empty reply writes nothing, so the client sees the connection go without an answer. A
        // failed send is ignored.
        if (!m_reply.empty()) {
            (void)connection->send(m_reply);
        }
    }
}

}  // namespace velk::test
