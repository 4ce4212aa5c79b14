#pragma once

// Threads that run handed-out tasks in the background, so that whoever hands them out never
// waits for one to finish. A task starts at once on an idle worker or a new one; workers that
// find no work for a while leave, so a quiet pool holds no thread at all.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace velk::cli {

class WorkerPool {
public:
    // At most `max_threads` workers (at least one) at a time, beyond which tasks wait in line;
    // a worker leaves after `idle_time` without work.
    WorkerPool(std::size_t max_threads, std::chrono::milliseconds idle_time);
    // Runs what is queued, then waits for every worker to leave.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Hands `task` to a worker. Where the system gives no thread at all, it runs on the
    // caller's thread rather than never.
    void submit(std::function<void()> task);

    // Workers alive right now.
    std::size_t thread_count() const;

private:
    void work();

    const std::size_t m_max_threads;
    const std::chrono::milliseconds m_idle_time;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_left;
    std::deque<std::function<void()>> m_tasks;
    std::size_t m_threads = 0;
    std::size_t m_idle = 0;
    bool m_stopping = false;
};

}  // namespace velk::cli
