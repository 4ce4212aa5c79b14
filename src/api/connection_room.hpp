#pragma once

// How the server keeps room for new connections below its descriptor limit: the count of open
// connections against the cap, and on each network thread the connections that wait on their
// clients, longest-waiting first, which are the ones closed to make room.

#include <atomic>
#include <boost/intrusive/list.hpp>
#include <chrono>
#include <cstddef>
#include <optional>

namespace velk::api {

// The connections open at once, shared by the listener and every connection.
class ConnectionCount {
public:
    // One open connection; the count goes down when it is released or destroyed, on any
    // thread.
    class Slot {
    public:
        Slot() = default;
        explicit Slot(ConnectionCount& count) : m_count(&count) { ++count.m_open; }
        ~Slot() { release(); }
        void release() {
            if (m_count != nullptr) {
                --m_count->m_open;
                m_count = nullptr;
            }
        }
        Slot(Slot&& other) noexcept : m_count(other.m_count) { other.m_count = nullptr; }
        Slot& operator=(Slot&&) = delete;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

    private:
        ConnectionCount* m_count = nullptr;
    };

    std::size_t open() const { return m_open.load(std::memory_order_relaxed); }

private:
    std::atomic<std::size_t> m_open{0};
};

// The connections of one network thread that wait on their clients (for a request, a body, or
// to take an answer), in the order they last heard from them. A connection whose request is
// being answered by the server is not on the list. Used on its own thread only, but for
// longest_idle_since, which any thread may read.
class IdleConnections {
public:
    using Clock = std::chrono::steady_clock;

    class Member : public boost::intrusive::list_base_hook<> {
    public:
        // Ends the connection so that its descriptor is free when this returns.
        virtual void close_for_room() = 0;

    protected:
        Member() = default;
        virtual ~Member() = default;
        Member(const Member&) = delete;
        Member& operator=(const Member&) = delete;

    private:
        friend class IdleConnections;
        Clock::time_point m_waiting_since;
    };

    IdleConnections() = default;
    IdleConnections(const IdleConnections&) = delete;
    IdleConnections& operator=(const IdleConnections&) = delete;
    ~IdleConnections() { m_members.clear(); }

    // `member` waits on its client from now on.
    void touch(Member& member);
    // `member` is busy on the server's side, or gone.
    void remove(Member& member);
    // Closes the connection that has waited longest, if it has waited since `seen` or before;
    // false when none has. The choice is made on another thread from `longest_idle_since`:
    // meanwhile that connection may have been closed or heard from its client, and the one
    // waiting longest now may be one that has only just come.
    bool close_longest_idle(Clock::time_point seen);
    // Since when the connection that has waited longest waits; nothing when none does.
    std::optional<Clock::time_point> longest_idle_since() const;

private:
    void publish();

    boost::intrusive::list<Member> m_members;
    std::atomic<Clock::rep> m_front_since{k_none};
    static constexpr Clock::rep k_none = Clock::duration::max().count();
};

}  // namespace velk::api
