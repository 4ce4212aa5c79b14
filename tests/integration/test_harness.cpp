#include <gtest/gtest.h>

#include "harness.hpp"

namespace velk::test {
namespace {

TEST(Harness, RunsAChildWithInputOutputAndStatus) {
    const auto result =
        run_process({"sh", "-c", "cat; echo err >&2; echo $NO_COLOR; exit 3"}, {}, "in\n");
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.out, "in\n1\n");
    EXPECT_EQ(result.err, "err\n");
    EXPECT_FALSE(result.timed_out);
}

TEST(Harness, KillsAChildThatOutlivesItsTimeout) {
    const auto result = run_process({"sleep", "5"}, {}, {}, std::chrono::milliseconds(100));
    EXPECT_TRUE(result.timed_out);
}

}  // namespace
}  // namespace velk::test
