/*
 * Checks that quote_found_string wraps text in double quotes and escapes quotes, backslashes and
 * control bytes, while other UTF-8 passes through, including a two-byte C1 character.
 */
#include "core/text/found_string.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velk::core
