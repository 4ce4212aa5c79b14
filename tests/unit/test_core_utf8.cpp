#include "core/text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::core {
namespace {

TEST(Utf8, ValidityAndRepairOfEachIllFormedSubpart) {
    const std::string r = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/ana", "/home/ana"},
        {"/home/jos\xC3\xA9/\xF0\x9F\x93\x81", "/home/jos\xC3\xA9/\xF0\x9F\x93\x81"},
        {"/tmp/\xFF", "/tmp/" + r},
        {"a\xC3", "a" + r},                   // truncated two-byte sequence at the end
        {"\xE2\x82x", r + "x"},               // truncated three-byte sequence, one replacement
        {"\xC0\xAF", r + r},                  // overlong slash
        {"\xED\xA0\x80", r + r + r},          // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(to_valid_utf8(input), expected) << input;
        EXPECT_EQ(is_valid_utf8(input), input == expected) << input;
    }
}

}  // namespace
}  // namespace velk::core
