#include "cli/worker_pool.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace velk::cli {
namespace {

using namespace std::chrono_literals;

// Tasks that each wait until the test opens the gate; counts how many run at the same time.
class Gate {
public:
    std::function<void()> task() {
        return [this] {
            std::unique_lock lock(m_mutex);
            ++m_running;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
            --m_running;
            ++m_done;
            m_changed.notify_all();
        };
    }

    // True once `count` tasks run at once; waits up to ten seconds.
    bool wait_running(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_running == count; });
    }

    bool wait_done(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_done == count; });
    }

    void open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_running = 0;
    std::size_t m_done = 0;
    bool m_open = false;
};

bool eventually_no_threads(const WorkerPool& pool) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pool.thread_count() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    return pool.thread_count() == 0;
}

TEST(WorkerPool, EveryTaskStartsAtOnceAndIdleWorkersLeave) {
    Gate gate;
    WorkerPool pool(100, 20ms);
    EXPECT_EQ(pool.thread_count(), 0u);
    for (int i = 0; i < 40; ++i) {
        pool.submit(gate.task());
    }
    EXPECT_TRUE(gate.wait_running(40));
    gate.open();
    EXPECT_TRUE(gate.wait_done(40));
    EXPECT_TRUE(eventually_no_threads(pool));

    // A pool that has shrunk to nothing grows again.
    Gate again;
    pool.submit(again.task());
    pool.submit(again.task());
    EXPECT_TRUE(again.wait_running(2));
    again.open();
    EXPECT_TRUE(again.wait_done(2));
}

TEST(WorkerPool, BeyondItsBoundTasksWaitInLineAndAllRunBeforeItEnds) {
    Gate gate;
    {
        WorkerPool pool(3, 10s);
        for (int i = 0; i < 5; ++i) {
            pool.submit(gate.task());
        }
        ASSERT_TRUE(gate.wait_running(3));
        EXPECT_EQ(pool.thread_count(), 3u);
        gate.open();
    }
    EXPECT_TRUE(gate.wait_done(5));
}

}  // namespace
}  // namespace velk::cli
