/*
 * Checks the JSON writer in two ways. append_json_string is tested alone for how string bytes are
 * escaped. A JsonWriter is driven call by call for where separators go and how numbers print.
 * Every test compares the exact output text, so an added space or a changed escape form fails.
 */
#include "core/json/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace velk::core {
namespace {

// Appends to an empty buffer, so the result is only the quoted literal.
std::string literal(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

TEST(JsonWriter, EscapesOnlyQuotesBackslashesAndControlCharacters) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
        {"/usr/bin", R"("/usr/bin")"},
        {"\x7f", "\"\x7f\""},
        {"cami\xc3\xb3n \xe2\x82\xac \xf0\x9f\x98\x80",
         "\"cami\xc3\xb3n \xe2\x82\xac \xf0\x9f\x98\x80\""},
        // Bytes that are not UTF-8 cannot be written as JSON: each bad part becomes U+FFFD.
        {"a\xff"
         "b\xc3",
         "\"a\xef\xbf\xbd"
         "b\xef\xbf\xbd\""},
        {"\"\xff\"", "\"\\\"\xef\xbf\xbd\\\"\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(literal(c.text), c.json);
    }
}

// The caller only opens, closes and names things; the writer adds the commas between values and
// the colon after each key, around empty containers too.
TEST(JsonWriter, PlacesSeparatorsAndWritesNoWhiteSpace) {
    JsonWriter writer;
    writer.begin_object();
    writer.key("a");
    writer.begin_array();
    writer.integer(-3);
    writer.unsigned_integer(std::numeric_limits<std::uint64_t>::max());
    writer.begin_object();
    writer.end_object();
    writer.begin_array();
    writer.end_array();
    writer.null();
    writer.end_array();
    writer.key("b");
    writer.boolean(true);
    writer.key("c");
    writer.string("x");
    writer.end_object();
    EXPECT_EQ(writer.text(), R"({"a":[-3,18446744073709551615,{},[],null],"b":true,"c":"x"})");
}

TEST(JsonWriter, WritesNumbersThatReadBackTheSame) {
    struct Case {
        double value;
        std::string json;
    };
    // Each double is printed in the shortest form that reads back to it: 0.1 + 0.2 needs seventeen
    // digits, whole numbers keep .0, negative zero keeps its sign, and NaN and infinity, which
    // JSON cannot hold, become null.
    const Case cases[] = {
        {0.7, "0.7"},
        {1.0, "1.0"},
        {-0.0, "-0.0"},
        {1e300, "1e+300"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case& c : cases) {
        JsonWriter writer;
        writer.begin_array();
        writer.number(c.value);
        writer.end_array();
        EXPECT_EQ(writer.text(), "[" + c.json + "]");
    }
}

}  // namespace
}  // namespace velk::core
