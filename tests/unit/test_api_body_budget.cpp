#include "api/body_budget.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velk::api {
namespace {

constexpr BodyBudgetSizes k_sizes{1000, 100, 300};

TEST(ApiBodyBudget, LargeBodiesLeaveTheReserveToSmallOnes) {
    const struct {
        const char* name;
        std::size_t held_before;
        std::size_t bytes;
        std::size_t body_room;
        bool taken;
    } cases[] = {
        {"a small body fills the whole budget", 900, 100, 100, true},
        {"a small body does not pass it", 901, 100, 100, false},
        {"a large body fills all but the reserve", 600, 100, 101, true},
        {"a large body does not reach into the reserve", 601, 100, 101, false},
        {"a large body finds no room once the reserve is used", 800, 1, 101, false},
        {"nothing fits a budget taken whole", 1000, 1, 1, false},
        {"more than the whole budget never fits", 0, 1001, 50, false},
    };
    for (const auto& c : cases) {
        BodyBudget budget(k_sizes);
        ASSERT_TRUE(budget.take(c.held_before, 1)) << c.name;
        EXPECT_EQ(budget.take(c.bytes, c.body_room), c.taken) << c.name;
        EXPECT_EQ(budget.held(), c.held_before + (c.taken ? c.bytes : 0)) << c.name;
    }
}

TEST(ApiBodyBudget, ABodyHoldsRoomForWhatHasArrivedAndGivesItBack) {
    BodyBudget budget(BodyBudgetSizes{std::size_t{1} << 20, 64, 0});
    std::string body;
    {
        BodyShare share(budget);
        ASSERT_TRUE(share.append(body, std::string(10, 'a'), 100000));
        // A declared 100,000 bytes are not held before they come: only the first room.
        EXPECT_EQ(budget.held(), 4096U);
        ASSERT_TRUE(share.append(body, std::string(5000, 'b'), 100000));
        EXPECT_EQ(budget.held(), 8192U);
        // A piece larger than the doubling is held as it is; growth stops at the most the
        // body can hold.
        ASSERT_TRUE(share.append(body, std::string(90000, 'c'), 100000));
        EXPECT_EQ(budget.held(), 95010U);
        ASSERT_TRUE(share.append(body, "d", 100000));
        EXPECT_EQ(budget.held(), 100000U);
        EXPECT_EQ(body.size(), 95011U);
        share.release(body);
        EXPECT_EQ(budget.held(), 0U);
        EXPECT_EQ(body.capacity(), std::string().capacity());
        ASSERT_TRUE(share.append(body, "again", 100000));
    }
    EXPECT_EQ(budget.held(), 0U) << "a share gives its room back when it ends";
}

TEST(ApiBodyBudget, ABodyThatFindsNoRoomKeepsWhatItHad) {
    BodyBudget budget(BodyBudgetSizes{6000, 64, 0});
    BodyShare other(budget);
    std::string other_body;
    ASSERT_TRUE(other.append(other_body, "x", 4096));
    BodyShare share(budget);
    std::string body;
    EXPECT_FALSE(share.append(body, std::string(3000, 'a'), 10000));
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(budget.held(), 4096U);
    other.release(other_body);
    EXPECT_TRUE(share.append(body, std::string(3000, 'a'), 10000));
}

}  // namespace
}  // namespace velk::api
