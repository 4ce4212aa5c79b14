#include "base/result.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velk {
namespace {

Result<int, std::string> halve(int value) {
    if (value % 2 != 0) {
        return Unexpected(std::string("odd"));
    }
    return value / 2;
}

TEST(Result, CarriesValueOrError) {
    auto even = halve(4);
    ASSERT_TRUE(even);
    EXPECT_EQ(*even, 2);
    auto odd = halve(3);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error(), "odd");
    EXPECT_EQ(odd.value_or(7), 7);
}

TEST(Result, VoidCarriesOnlyFailure) {
    Result<void, std::string> ok;
    EXPECT_TRUE(ok);
    Result<void, std::string> failed = Unexpected(std::string("no"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no");
}

}  // namespace
}  // namespace velk
