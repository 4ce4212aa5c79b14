/*
 * Checks the texts that describe a value found in input: quoted strings, numbers tagged with their
 * kind, and the invalid-type message that pairs a found value with the expected one.
 */
#include "core/text/found_value.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace velk::core {
namespace {

using namespace std::string_literals;

TEST(FoundString, EscapesQuotesBackslashesAndControlBytesOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "\"\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\r\t", "\"\\n\\r\\t\""},
        {"\0\x01\x1f\x7f"s, "\"\\u{0}\\u{1}\\u{1f}\\u{7f}\""},
        {"' é 😀 \xC2\x85", "\"' é 😀 \xC2\x85\""},
    };
    for (const auto& [text, quoted] : cases) {
        EXPECT_EQ(quote_found_string(text), quoted);
    }
}

// Integers at both ends of the 64-bit ranges print in full. Floats print the shortest text that
// reads back exactly, keep .0 on whole numbers and the sign of negative zero, use exponent form
// for 1e300, and spell NaN and -inf by name.
TEST(FoundValue, NumbersShowTheirKindAndShortestExactText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {found_integer(std::uint64_t{18446744073709551615u}), "integer `18446744073709551615`"},
        {found_integer(std::int64_t{-9223372036854775807 - 1}), "integer `-9223372036854775808`"},
        {found_float(2.0), "floating point `2.0`"},
        {found_float(-0.0), "floating point `-0.0`"},
        {found_float(0.1), "floating point `0.1`"},
        {found_float(1e300), "floating point `1e+300`"},
        {found_float(std::numeric_limits<double>::quiet_NaN()), "floating point `NaN`"},
        {found_float(-std::numeric_limits<double>::infinity()), "floating point `-inf`"},
        {invalid_type_text(found_boolean(false), "a string"),
         "invalid type: boolean `false`, expected a string"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(text, expected);
    }
}

}  // namespace
}  // namespace velk::core
