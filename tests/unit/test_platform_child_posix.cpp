/*
 * Checks that run_on_terminal reports how a child ended, by exit code or by signal, and takes the
 * program text as one name.
 */
#include <gtest/gtest.h>

#include "platform/child_process.hpp"

namespace velk::platform {
namespace {

TEST(PlatformChild, ReportsHowTheChildEnded) {
    auto ok = run_on_terminal("true", {});
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->success);
    auto failed = run_on_terminal("sh", {"-c", "exit 3"});
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->success);
    EXPECT_EQ(failed->description, "exit code: 3");
    // The shell kills itself with signal 9, so the description names the signal rather than an
    // exit code.
    auto killed = run_on_terminal("sh", {"-c", "kill -9 $$"});
    ASSERT_TRUE(killed);
    EXPECT_EQ(killed->description, "signal: 9 (SIGKILL)");
    // The program text is one name, never split at blanks.
    EXPECT_EQ(run_on_terminal("sh -c true", {}).error(), "No such file or directory");
    EXPECT_EQ(run_on_terminal("", {}).error(), "No such file or directory");
}

}  // namespace
}  // namespace velk::platform
