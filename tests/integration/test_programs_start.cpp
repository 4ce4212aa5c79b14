#include <gtest/gtest.h>

#include <filesystem>

TEST(Programs, AreBuilt) {
    EXPECT_TRUE(std::filesystem::exists(VELK_API_BINARY));
    EXPECT_TRUE(std::filesystem::exists(VELK_CLI_BINARY));
}
