#include "api/call_room.hpp"

namespace velk::api {

CallRoom::Place::~Place() {
    if (m_room != nullptr) {
        {
            const std::lock_guard<std::mutex> hold(m_room->m_mutex);
            ++m_room->m_free;
        }
        m_room->m_freed.notify_one();
    }
}

std::optional<CallRoom::Place> CallRoom::take(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> hold(m_mutex);
    if (!m_freed.wait_for(hold, wait, [this] { return m_free > 0; })) {
        return std::nullopt;
    }
    --m_free;
    return std::optional<Place>(std::in_place, *this);
}

}  // namespace velk::api
