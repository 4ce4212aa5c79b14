#include "api/task_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace velk::api {
namespace {

using namespace std::chrono_literals;

// Tasks that block must not keep a later task waiting: the pool grows past its core size.
TEST(ApiTaskQueue, GrowsPastBlockedWorkersAndShrinksBack) {
    std::atomic<int> shrunk{0};
    GrowingTaskQueue queue(2, 64, 100ms, [&shrunk] { ++shrunk; });
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> blocked{0};
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(queue.enqueue([&, released] {
            ++blocked;
            released.wait();
        }));
    }
    std::promise<void> ran;
    EXPECT_TRUE(queue.enqueue([&] { ran.set_value(); }));
    EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_GE(queue.thread_count(), 11u);
    release.set_value();

    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (queue.thread_count() > 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(queue.thread_count(), 2u);
    EXPECT_EQ(blocked.load(), 10);
    // The hook runs once the last extra worker has gone, and only then.
    for (int wait = 0; wait < 250 && shrunk.load() == 0; ++wait) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(shrunk.load(), 1);
}

TEST(ApiTaskQueue, ShutdownRunsWhatIsQueued) {
    std::atomic<int> done{0};
    {
        GrowingTaskQueue queue(1, 1, 1s);
        for (int i = 0; i < 20; ++i) {
            EXPECT_TRUE(queue.enqueue([&] { ++done; }));
        }
        queue.shutdown();
    }
    EXPECT_EQ(done.load(), 20);
}

}  // namespace
}  // namespace velk::api
