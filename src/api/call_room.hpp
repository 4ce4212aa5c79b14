#pragma once

// How many questions may wait on a provider at once. Each holds descriptors of its own while it
// does (the provider's socket, the HTTP transport's wake-up pair, the configuration's files), so
// the server lets no more run than its descriptors carry: the others wait for a place, for a
// while, and are refused when none comes.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

namespace velk::api {

class CallRoom {
public:
    explicit CallRoom(std::size_t places) : m_free(places) {}
    CallRoom(const CallRoom&) = delete;
    CallRoom& operator=(const CallRoom&) = delete;

    // One place, given back when it is destroyed.
    class Place {
    public:
        explicit Place(CallRoom& room) : m_room(&room) {}
        ~Place();
        Place(Place&& other) noexcept : m_room(other.m_room) { other.m_room = nullptr; }
        Place& operator=(Place&&) = delete;
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

    private:
        CallRoom* m_room;
    };

    // A place, waiting at most `wait` for one to be given back; absent when none was.
    std::optional<Place> take(std::chrono::milliseconds wait);

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::size_t m_free;
};

}  // namespace velk::api
