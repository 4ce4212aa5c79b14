#include <gtest/gtest.h>

#include "platform/platform.hpp"

namespace velk::platform {
namespace {

TEST(PlatformChild, ReportsHowTheChildEnded) {
    auto ok = run_on_terminal("cmd", {"/c", "exit 0"});
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->success);
    auto failed = run_on_terminal("cmd", {"/c", "exit 3"});
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->success);
    EXPECT_EQ(failed->description, "exit code: 3");
    auto crashed = run_on_terminal("cmd", {"/c", "exit -1073741819"});
    ASSERT_TRUE(crashed);
    EXPECT_EQ(crashed->description, "exit code: 0xc0000005");
    // The program text is one name, never split at blanks.
    EXPECT_EQ(run_on_terminal("cmd /c exit 0", {}).error(), "No such file or directory");
    EXPECT_EQ(run_on_terminal("", {}).error(), "No such file or directory");
}

}  // namespace
}  // namespace velk::platform
