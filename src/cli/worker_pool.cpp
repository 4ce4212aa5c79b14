#include "cli/worker_pool.hpp"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

namespace velk::cli {

WorkerPool::WorkerPool(std::size_t max_threads, std::chrono::milliseconds idle_time)
    : m_max_threads(std::max<std::size_t>(max_threads, 1)), m_idle_time(idle_time) {}

WorkerPool::~WorkerPool() {
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_wake.notify_all();
    m_left.wait(lock, [this] { return m_threads == 0; });
}

void WorkerPool::submit(std::function<void()> task) {
    std::unique_lock lock(m_mutex);
    m_tasks.push_back(std::move(task));
    if (m_idle >= m_tasks.size() || m_threads == m_max_threads) {
        m_wake.notify_one();
        return;
    }
    try {
        // Workers are counted rather than joined, as they leave on their own; the last one
        // to leave lets the destructor go on.
        std::thread([this] { work(); }).detach();
        ++m_threads;
    } catch (const std::system_error&) {
        if (m_threads == 0) {
            auto alone = std::move(m_tasks.back());
            m_tasks.pop_back();
            lock.unlock();
            alone();
        }
    }
}

std::size_t WorkerPool::thread_count() const {
    const std::lock_guard lock(m_mutex);
    return m_threads;
}

void WorkerPool::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_wake.wait_for(lock, m_idle_time, [this] { return m_stopping || !m_tasks.empty(); });
        --m_idle;
        if (m_tasks.empty()) {
            break;
        }
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
    if (--m_threads == 0) {
        m_left.notify_all();
    }
}

}  // namespace velk::cli
