#include "cli/count_arg.hpp"

#include <gtest/gtest.h>

namespace velk::cli {
namespace {

TEST(CountArg, AcceptsPlainDecimalsUpToTheLargestUnsigned64BitValue) {
    EXPECT_EQ(parse_count("0").value(), 0u);
    EXPECT_EQ(parse_count("+42").value(), 42u);
    EXPECT_EQ(parse_count("007").value(), 7u);
    EXPECT_EQ(parse_count("18446744073709551615").value(), 18446744073709551615ULL);
}

TEST(CountArg, RefusesEverythingElse) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "cannot parse a number from an empty value"},
        {"+", "cannot parse a number from an empty value"},
        {"-5", "invalid digit found in the value"},
        {"0x10", "invalid digit found in the value"},
        {"1e3", "invalid digit found in the value"},
        {"2.5", "invalid digit found in the value"},
        {" 1", "invalid digit found in the value"},
        {"18446744073709551616", "number too large for a 64-bit count"},
        {"99999999999999999999999", "number too large for a 64-bit count"},
    };
    for (const auto& [text, reason] : cases) {
        auto count = parse_count(text);
        ASSERT_FALSE(count) << text;
        EXPECT_EQ(count.error(), reason) << text;
    }
}

}  // namespace
}  // namespace velk::cli
