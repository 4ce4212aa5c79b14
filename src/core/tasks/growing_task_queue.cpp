#include "core/tasks/growing_task_queue.hpp"

#include <algorithm>

namespace velk::core {

GrowingTaskQueue::GrowingTaskQueue(std::size_t core_threads, std::size_t max_threads,
                                   std::chrono::milliseconds idle_time,
                                   std::function<void()> when_shrunk)
    : m_core_threads(core_threads),
      m_max_threads(std::max(core_threads, max_threads)),
      m_idle_time(idle_time),
      m_when_shrunk(std::move(when_shrunk)) {
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < m_core_threads; ++i) {
        start_worker_locked();
    }
}

GrowingTaskQueue::~GrowingTaskQueue() {
    shutdown();
}

void GrowingTaskQueue::start_worker_locked() {
    // Workers are detached and counted: the last one to leave signals shutdown.
    std::thread(&GrowingTaskQueue::work, this).detach();
    ++m_threads;
}

Result<void, std::string> GrowingTaskQueue::enqueue(std::function<void()> task) {
    std::lock_guard lock(m_mutex);
    if (m_stopping) {
        return {};
    }
    if (m_idle <= m_tasks.size() && m_threads < m_max_threads) {
        try {
            start_worker_locked();
        } catch (const std::system_error& error) {
            // Without a thread the task could wait for ever: its caller answers at once.
            return Unexpected(std::string(error.what()));
        }
    }
    m_tasks.push_back(std::move(task));
    m_wake.notify_one();
    return {};
}

void GrowingTaskQueue::shutdown() {
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_wake.notify_all();
    m_all_done.wait(lock, [this] { return m_threads == 0; });
}

std::size_t GrowingTaskQueue::thread_count() const {
    std::lock_guard lock(m_mutex);
    return m_threads;
}

void GrowingTaskQueue::run(std::function<void()> task) {
    try {
        task();
    } catch (...) {
        // The task's own guard reports what it knows; a worker is never lost to one.
    }
    // Freed before the lock is taken again: what a task holds may be large, and a capture's
    // destructor may itself enqueue.
    task = nullptr;
}

void GrowingTaskQueue::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        const bool has_work =
            m_wake.wait_for(lock, m_idle_time, [this] { return m_stopping || !m_tasks.empty(); });
        --m_idle;
        if (!m_tasks.empty()) {
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            run(std::move(task));
            lock.lock();
            continue;
        }
        if (m_stopping || (!has_work && m_threads > m_core_threads)) {
            break;
        }
    }
    --m_threads;
    if (m_threads == 0) {
        m_all_done.notify_all();
    }
    // Copied while the lock is held: once it is released the queue may be gone.
    const auto shrunk = (!m_stopping && m_threads == m_core_threads) ? m_when_shrunk : nullptr;
    lock.unlock();
    if (shrunk) {
        shrunk();
    }
}

}  // namespace velk::core
