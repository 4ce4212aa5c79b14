#include "api/body_budget.hpp"

#include <algorithm>

namespace velk::api {

namespace {

// The first room a body gets: most questions fit in it.
constexpr std::size_t k_first_room = std::size_t{4} * 1024;

}  // namespace

bool BodyBudget::take(std::size_t bytes, std::size_t body_room) {
    const std::size_t reserve = body_room <= m_sizes.small_body ? 0 : m_sizes.small_reserve;
    const std::size_t limit = m_sizes.total - std::min(reserve, m_sizes.total);
    std::size_t held = m_held.load(std::memory_order_relaxed);
    do {
        if (held > limit || bytes > limit - held) {
            return false;
        }
    } while (!m_held.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    return true;
}

void BodyBudget::give_back(std::size_t bytes) {
    m_held.fetch_sub(bytes, std::memory_order_relaxed);
}

bool BodyShare::append(std::string& body, std::string_view piece, std::size_t most) {
    const std::size_t needed = body.size() + piece.size();
    if (needed > m_held) {
        const std::size_t room =
            std::max(needed, std::min(most, std::max(k_first_room, 2 * m_held)));
        if (!m_budget->take(room - m_held, room)) {
            return false;
        }
        try {
            body.reserve(room);
        } catch (...) {
            m_budget->give_back(room - m_held);
            throw;
        }
        m_held = room;
    }
    body.append(piece.data(), piece.size());
    return true;
}

void BodyShare::release(std::string& body) {
    std::string().swap(body);
    m_budget->give_back(m_held);
    m_held = 0;
}

}  // namespace velk::api
