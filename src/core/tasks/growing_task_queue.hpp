#pragma once

// A worker pool that grows with the work, so a slow task (a question to a provider) never keeps
// a later one waiting, and shrinks again when the work is done. The server answers requests on
// it; watch answers saved files on it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/result.hpp"

namespace velk::core {

class GrowingTaskQueue {
public:
    // Starts `core_threads` workers that stay for the queue's life. Another worker is started
    // whenever a task finds none idle, up to `max_threads`; beyond that tasks wait in line.
    // Workers above the core count end after `idle_time` without work.
    // `when_shrunk`, if set, runs each time idle workers have brought the pool back to its
    // core size (on the last leaving worker, after it has left the pool).
    // Throws std::system_error when the core workers cannot be started.
    GrowingTaskQueue(std::size_t core_threads, std::size_t max_threads,
                     std::chrono::milliseconds idle_time,
                     std::function<void()> when_shrunk = nullptr);
    ~GrowingTaskQueue();

    GrowingTaskQueue(const GrowingTaskQueue&) = delete;
    GrowingTaskQueue& operator=(const GrowingTaskQueue&) = delete;

    // Runs `task` on a worker; dropped once shutdown has begun. Fails, with the system's
    // reason, when no worker is idle and none can be started: the task is not kept. A task
    // reports its own failures: an exception that escapes it is dropped, and its worker goes
    // on. A task, its captures included, is destroyed before the worker takes the next one, with
    // the queue unlocked, so a capture's destructor may enqueue.
    Result<void, std::string> enqueue(std::function<void()> task);
    // Runs what is queued, then stops and joins every worker.
    void shutdown();

    std::size_t thread_count() const;

private:
    void start_worker_locked();
    static void run(std::function<void()> task);
    void work();

    const std::size_t m_core_threads;
    const std::size_t m_max_threads;
    const std::chrono::milliseconds m_idle_time;
    const std::function<void()> m_when_shrunk;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_all_done;
    std::deque<std::function<void()>> m_tasks;
    std::size_t m_threads = 0;
    std::size_t m_idle = 0;
    bool m_stopping = false;
};

}  // namespace velk::core
