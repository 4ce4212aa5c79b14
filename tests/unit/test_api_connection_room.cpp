#include "api/connection_room.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velk::api {
namespace {

struct Waiting final : IdleConnections::Member {
    Waiting(std::string in, std::vector<std::string>& closed) : name(std::move(in)), log(closed) {}
    void close_for_room() override { log.push_back(name); }
    std::string name;
    std::vector<std::string>& log;
};

// The loop closes the connection chosen from another thread only while it is still the one
// that has waited since then: one heard from meanwhile, or one that came later, stays.
TEST(IdleConnections, OnlyAConnectionWaitingSinceTheChoiceIsClosedForRoom) {
    std::vector<std::string> closed;
    Waiting first("first", closed);
    Waiting second("second", closed);
    IdleConnections idle;
    EXPECT_FALSE(idle.longest_idle_since());

    // Apart in time, however coarse the clock.
    const auto later = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
    idle.touch(first);
    later();
    idle.touch(second);
    const auto seen = idle.longest_idle_since();
    ASSERT_TRUE(seen);
    // `first` hears from its client, then both have waited less long than the choice saw.
    later();
    idle.touch(first);
    EXPECT_FALSE(idle.close_longest_idle(*seen));
    EXPECT_TRUE(closed.empty());

    const auto now_seen = idle.longest_idle_since();
    ASSERT_TRUE(now_seen);
    EXPECT_TRUE(idle.close_longest_idle(*now_seen));
    EXPECT_EQ(closed, std::vector<std::string>{"second"});

    idle.remove(first);
    EXPECT_FALSE(idle.longest_idle_since());
    EXPECT_FALSE(idle.close_longest_idle(*now_seen));
}

}  // namespace
}  // namespace velk::api
