#pragma once

// An unbounded hand-over between threads: any number of senders, one receiver that blocks
// until an item arrives (or a deadline passes).

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace velk::cli {

template <typename T>
class Channel {
public:
    void send(T item) {
        {
            const std::lock_guard lock(m_mutex);
            m_items.push_back(std::move(item));
        }
        m_ready.notify_one();
    }

    // Ends the channel: `receive` returns what is still queued, then nothing.
    void close() {
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_ready.notify_all();
    }

    // The next item, waiting for it; absent once the channel is closed and drained.
    std::optional<T> receive() {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return !m_items.empty() || m_closed; });
        return take_locked();
    }

    // The same, waiting at most until `deadline`: also absent when it passes first.
    std::optional<T> receive_until(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(m_mutex);
        m_ready.wait_until(lock, deadline, [this] { return !m_items.empty() || m_closed; });
        return take_locked();
    }

    // True once the channel is closed and nothing is left to receive.
    bool finished() {
        const std::lock_guard lock(m_mutex);
        return m_closed && m_items.empty();
    }

private:
    std::optional<T> take_locked() {
        if (m_items.empty()) {
            return std::nullopt;
        }
        T item = std::move(m_items.front());
        m_items.pop_front();
        return item;
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<T> m_items;
    bool m_closed = false;
};

}  // namespace velk::cli
