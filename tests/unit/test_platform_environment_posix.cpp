/*
 * Checks that a lookup from process_environment answers as the environment stood when it was made:
 * variables removed afterwards are still found, and empty values and values holding '=' come back
 * whole.
 */
#include <stdlib.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/environment.hpp"

namespace velk::platform {
namespace {

TEST(PlatformEnvironment, ALookupFindsTheVariablesSetWhenItWasMade) {
    ::setenv("VELK_TEST_PLAIN", "value", 1);
    ::setenv("VELK_TEST_EMPTY", "", 1);
    ::setenv("VELK_TEST_EQUALS", "a=b=c", 1);
    ::unsetenv("VELK_TEST_UNSET");
    const EnvLookup env = process_environment();
    ::unsetenv("VELK_TEST_PLAIN");
    ::unsetenv("VELK_TEST_EMPTY");
    ::unsetenv("VELK_TEST_EQUALS");
    EXPECT_EQ(env("VELK_TEST_PLAIN"), std::optional<std::string>("value"));
    EXPECT_EQ(env("VELK_TEST_EMPTY"), std::optional<std::string>(""));
    EXPECT_EQ(env("VELK_TEST_EQUALS"), std::optional<std::string>("a=b=c"));
    EXPECT_EQ(env("VELK_TEST_UNSET"), std::nullopt);
    // A name that only begins the set names matches none of them.
    EXPECT_EQ(env("VELK_TEST"), std::nullopt);
}

}  // namespace
}  // namespace velk::platform
