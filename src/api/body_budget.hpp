#pragma once

// The memory that the request bodies being read hold together. A body holds room only for the
// bytes that have come, never for a length it declares, so a peer pins no more than it sends;
// and once the bodies together would pass the budget the body asking for more is refused
// instead of waiting, so no peer can make the server hold more than the budget.

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace velk::api {

struct BodyBudgetSizes {
    // What all bodies together may hold.
    std::size_t total = std::size_t{256} * 1024 * 1024;
    // The last part of the total is kept for bodies no larger than `small_body`: while large
    // bodies that stall hold the rest, a question of ordinary size still finds room.
    std::size_t small_body = std::size_t{64} * 1024;
    std::size_t small_reserve = std::size_t{16} * 1024 * 1024;
};

// Shared by every connection of the server, on any thread.
class BodyBudget {
public:
    explicit BodyBudget(BodyBudgetSizes sizes = {}) : m_sizes(sizes) {}
    BodyBudget(const BodyBudget&) = delete;
    BodyBudget& operator=(const BodyBudget&) = delete;

    // Takes `bytes` more for a body that then holds `body_room` in all; false, taking nothing,
    // when they do not fit.
    bool take(std::size_t bytes, std::size_t body_room);
    void give_back(std::size_t bytes);

    std::size_t held() const { return m_held.load(std::memory_order_relaxed); }

private:
    const BodyBudgetSizes m_sizes;
    std::atomic<std::size_t> m_held{0};
};

// One body's share of the budget: its room grows with the bytes that come (doubling, so a
// body that trickles in is copied a few times only), up to the most it can ever hold, and
// goes back when the body is let go.
class BodyShare {
public:
    explicit BodyShare(BodyBudget& budget) : m_budget(&budget) {}
    ~BodyShare() { m_budget->give_back(m_held); }
    BodyShare(const BodyShare&) = delete;
    BodyShare& operator=(const BodyShare&) = delete;

    // Appends `piece` to `body`, never growing its room past `most`; false, appending nothing,
    // when the budget has no room for it.
    bool append(std::string& body, std::string_view piece, std::size_t most);

    // Empties `body`, frees its memory and gives its share back.
    void release(std::string& body);

private:
    BodyBudget* m_budget;
    std::size_t m_held = 0;
};

}  // namespace velk::api
