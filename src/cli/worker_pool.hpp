#pragma once

// A fixed set of threads that run queued tasks in the background, so that whoever hands them
// out never waits for one to finish.

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "cli/channel.hpp"

namespace velk::cli {

class WorkerPool {
public:
    // Starts `threads` workers (at least one).
    explicit WorkerPool(std::size_t threads);
    // Runs what is queued, then joins the workers.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues `task`; it starts as soon as a worker is free.
    void submit(std::function<void()> task);

private:
    Channel<std::function<void()>> m_tasks;
    std::vector<std::thread> m_workers;
};

}  // namespace velk::cli
