/*
 * Exercises GrowingTaskQueue, built as the constructor calls show from a core thread count, a
 * maximum, an idle time and an optional hook. Tests hold workers busy with tasks that block on a
 * shared future or on a Gate, then read thread_count to see that the pool adds workers up to its
 * maximum, so a new task need not wait behind blocked ones. Workers beyond the core count leave
 * after the idle time. Shutdown and destruction still run every queued task, and freeing or
 * throwing inside a task must not cost a worker.
 */
#include "core/tasks/growing_task_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace velk::core {
namespace {

using namespace std::chrono_literals;

// Tasks that block must not keep a later task waiting: the pool grows past its core size.
TEST(GrowingTaskQueue, GrowsPastBlockedWorkersAndShrinksBack) {
    std::atomic<int> shrunk{0};
    // The pool has a core of 2 and a maximum of 64, extra workers leave after 100ms idle, and the
    // hook counts how often the pool shrinks back.
    GrowingTaskQueue queue(2, 64, 100ms, [&shrunk] { ++shrunk; });
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> blocked{0};
    for (int i = 0; i < 10; ++i) {
        // The shared_future is captured by value, so each task waits on its own copy while the
        // counter is shared.
        EXPECT_TRUE(queue.enqueue([&, released] {
            ++blocked;
            released.wait();
        }));
    }
    std::promise<void> ran;
    EXPECT_TRUE(queue.enqueue([&] { ran.set_value(); }));
    EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
    // The eleventh task ran while ten workers were still blocked, so at least eleven threads must
    // exist.
    EXPECT_GE(queue.thread_count(), 11u);
    release.set_value();

    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Polls for up to 5 seconds for the extra workers to idle out down to the core of 2.
    while (queue.thread_count() > 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(queue.thread_count(), 2u);
    EXPECT_EQ(blocked.load(), 10);
    // The hook runs once the last extra worker has gone, and only then.
    for (int wait = 0; wait < 250 && shrunk.load() == 0; ++wait) {
        std::this_thread::sleep_for(20ms);
    }
    // Exactly one call, even though many extra workers left.
    EXPECT_EQ(shrunk.load(), 1);
}

TEST(GrowingTaskQueue, ShutdownRunsWhatIsQueued) {
    std::atomic<int> done{0};
    {
        // One worker and a maximum of 1 run the 20 tasks one after another; all 20 finishing by
        // the end of scope shows that shutdown runs the queued tasks instead of dropping them.
        GrowingTaskQueue queue(1, 1, 1s);
        for (int i = 0; i < 20; ++i) {
            EXPECT_TRUE(queue.enqueue([&] { ++done; }));
        }
        queue.shutdown();
    }
    EXPECT_EQ(done.load(), 20);
}

// Tasks that each wait until the test opens the gate; counts how many run at the same time.
class Gate {
public:
    // Each task marks itself running and blocks until open() is called. Every change notifies all
    // waiters, so wait_running and wait_done re-check their counts.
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

    // Like wait_running, but waits for the count of finished tasks, for up to ten seconds.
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

// Polls every 5ms for up to 10s until every worker has left; the final read decides the result.
bool eventually_no_threads(const GrowingTaskQueue& pool) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pool.thread_count() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    return pool.thread_count() == 0;
}

TEST(GrowingTaskQueue, EveryTaskStartsAtOnceAndIdleWorkersLeave) {
    Gate gate;
    // A core of 0 means no thread exists before the first enqueue, and every worker leaves after
    // 20ms idle.
    GrowingTaskQueue pool(0, 100, 20ms);
    EXPECT_EQ(pool.thread_count(), 0u);
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(pool.enqueue(gate.task()));
    }
    // All 40 tasks blocked at the same time shows that each one got its own worker instead of
    // waiting in line.
    EXPECT_TRUE(gate.wait_running(40));
    gate.open();
    EXPECT_TRUE(gate.wait_done(40));
    EXPECT_TRUE(eventually_no_threads(pool));

    // A pool that has shrunk to nothing grows again.
    Gate again;
    EXPECT_TRUE(pool.enqueue(again.task()));
    EXPECT_TRUE(pool.enqueue(again.task()));
    EXPECT_TRUE(again.wait_running(2));
    again.open();
    EXPECT_TRUE(again.wait_done(2));
}

TEST(GrowingTaskQueue, BeyondItsBoundTasksWaitInLineAndAllRunBeforeItEnds) {
    Gate gate;
    {
        // With a maximum of 3 and five tasks, two wait in line; the 10s idle time keeps the
        // workers alive through the test.
        GrowingTaskQueue pool(0, 3, 10s);
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(pool.enqueue(gate.task()));
        }
        ASSERT_TRUE(gate.wait_running(3));
        EXPECT_EQ(pool.thread_count(), 3u);
        // The gate opens before the pool is destroyed at the end of this scope, so the two waiting
        // tasks can still run during destruction.
        gate.open();
    }
    // All five finishing after destruction shows that the destructor waited for the queued tasks.
    EXPECT_TRUE(gate.wait_done(5));
}

// A capture that enqueues when it is destroyed: with one worker, a task freed under the queue's
// lock would deadlock the pool.
TEST(GrowingTaskQueue, ATaskIsFreedUnlockedAndAThrowingTaskCostsNoWorker) {
    GrowingTaskQueue pool(1, 1, 10s);
    std::promise<void> followed;
    struct EnqueuesWhenFreed {
        EnqueuesWhenFreed(GrowingTaskQueue& queue, std::promise<void>& done)
            : pool(queue), followed(done) {}
        EnqueuesWhenFreed(const EnqueuesWhenFreed&) = delete;
        EnqueuesWhenFreed& operator=(const EnqueuesWhenFreed&) = delete;
        // The destructor enqueues into the pool, so it runs when the worker destroys the lambda
        // that holds the last shared_ptr.
        ~EnqueuesWhenFreed() {
            (void)pool.enqueue([done = &followed] { done->set_value(); });
        }
        GrowingTaskQueue& pool;
        std::promise<void>& followed;
    };
    auto capture = std::make_shared<EnqueuesWhenFreed>(pool, followed);
    // The capture is moved in, so the lambda holds the only reference and frees it inside the
    // pool.
    EXPECT_TRUE(pool.enqueue([held = std::move(capture)] {}));
    // The follow-up task running shows that the enqueue from the destructor did not deadlock the
    // single worker.
    EXPECT_EQ(followed.get_future().wait_for(10s), std::future_status::ready);

    EXPECT_TRUE(pool.enqueue([] { throw std::runtime_error("task failed"); }));
    std::promise<void> after;
    EXPECT_TRUE(pool.enqueue([&] { after.set_value(); }));
    EXPECT_EQ(after.get_future().wait_for(10s), std::future_status::ready);
    // The task that threw did not take a worker with it: the later task ran and one thread
    // remains.
    EXPECT_EQ(pool.thread_count(), 1u);
}

}  // namespace
}  // namespace velk::core
