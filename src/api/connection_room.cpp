#include "api/connection_room.hpp"

namespace velk::api {

void IdleConnections::touch(Member& member) {
    if (member.is_linked()) {
        m_members.erase(m_members.iterator_to(member));
    }
    member.m_waiting_since = Clock::now();
    m_members.push_back(member);
    publish();
}

void IdleConnections::remove(Member& member) {
    if (member.is_linked()) {
        m_members.erase(m_members.iterator_to(member));
        publish();
    }
}

bool IdleConnections::close_longest_idle(Clock::time_point seen) {
    if (m_members.empty() || m_members.front().m_waiting_since > seen) {
        return false;
    }
    Member& longest = m_members.front();
    m_members.pop_front();
    publish();
    longest.close_for_room();
    return true;
}

std::optional<IdleConnections::Clock::time_point> IdleConnections::longest_idle_since() const {
    const Clock::rep since = m_front_since.load(std::memory_order_relaxed);
    if (since == k_none) {
        return std::nullopt;
    }
    return Clock::time_point(Clock::duration(since));
}

void IdleConnections::publish() {
    const Clock::rep since =
        m_members.empty() ? k_none : m_members.front().m_waiting_since.time_since_epoch().count();
    m_front_since.store(since, std::memory_order_relaxed);
}

}  // namespace velk::api
