#include "cli/worker_pool.hpp"

#include <algorithm>

namespace velk::cli {

WorkerPool::WorkerPool(std::size_t threads) {
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
        m_workers.emplace_back([this] {
            while (auto task = m_tasks.receive()) {
                (*task)();
            }
        });
    }
}

WorkerPool::~WorkerPool() {
    m_tasks.close();
    for (std::thread& worker : m_workers) {
        worker.join();
    }
}

void WorkerPool::submit(std::function<void()> task) {
    m_tasks.send(std::move(task));
}

}  // namespace velk::cli
