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

// The streaming check gives the whole-text verdict wherever the text is cut, inside a sequence
// too, and an ASCII run of any length around the sequences.
TEST(Utf8, ValidatorAgreesWithTheWholeTextAtEveryCut) {
    const std::string ascii(37, 'a');
    const std::string texts[] = {
        ascii + "\xC3\xB1" + ascii + "\xE2\x82\xAC\xF0\x9F\x93\x81" + ascii,
        ascii + "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF",  // next to the refused ranges
        ascii + "\xC0\xAF",                                  // overlong
        ascii + "\xED\xA0\x80" + ascii,                      // surrogate
        "\xF4\x90\x80\x80",                                  // past U+10FFFF
        ascii + "\xE2\x82",                                  // cut off at the end
        "\xF0\x9F\x93" + ascii,                              // cut off inside
        ascii + "\x80" + ascii,                              // lone continuation byte
        "\xFF",
    };
    for (const std::string& text : texts) {
        const bool whole = to_valid_utf8(text) == text;  // by the decoder, not the validator
        EXPECT_EQ(is_valid_utf8(text), to_valid_utf8(text) == text) << text;
        for (std::size_t first = 0; first <= text.size(); ++first) {
            for (std::size_t second = first; second <= text.size(); second += 3) {
                Utf8Validator validator;
                const bool fed = validator.feed(text.substr(0, first)) &&
                                 validator.feed(text.substr(first, second - first)) &&
                                 validator.feed(text.substr(second));
                EXPECT_EQ(fed && validator.finish(), whole)
                    << text << " cut at " << first << ", " << second;
            }
        }
    }
}

TEST(Utf8, AppendedCodePointsTakeTheShortestFormAtEachLengthBoundary) {
    const std::vector<std::pair<char32_t, std::string>> cases = {
        {U'\0', std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [code_point, bytes] : cases) {
        std::string out = "x";
        append_utf8(out, code_point);
        EXPECT_EQ(out, "x" + bytes) << static_cast<unsigned>(code_point);
        const Utf8Step step = decode_utf8(bytes, 0);
        EXPECT_TRUE(step.valid);
        EXPECT_EQ(step.code_point, code_point);
        EXPECT_EQ(step.length, bytes.size());
    }
}

}  // namespace
}  // namespace velk::core
