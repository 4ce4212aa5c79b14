/*
 * Tests the streaming JSON reader: a cursor over the text with calls to skip or read each kind of
 * value and to step through arrays and objects. It stops at the first error and keeps it, with a
 * kind (Syntax or Data), a message ending in line and column, and a path that callers build
 * outward. skip_whole checks whole texts; the later tests walk containers step by step, read
 * strings and numbers, and check how a type error describes the value it found.
 */
#include "core/json/reader.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velk::core {
namespace {

// Reads the whole text as one value that is dropped; "" when it is well-formed JSON.
std::string skip_whole(std::string_view text) {
    // finish must follow the value so that trailing non-blank text counts as an error; skipping
    // asks for no particular type, so any failure here must be a syntax error.
    JsonReader reader(text);
    if (reader.skip_value() && reader.finish()) {
        return "";
    }
    EXPECT_EQ(reader.error().kind, DecodeErrorKind::Syntax) << text;
    return reader.error().text();
}

struct SyntaxCase {
    std::string text;
    std::string error;
};

TEST(JsonReader, ReportsEachSyntaxErrorWithItsPosition) {
    const SyntaxCase cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {" \t\r\n", "EOF while parsing a value at line 1 column 4"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"{\n", "EOF while parsing an object at line 1 column 2"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1,\n]", "trailing comma at line 2 column 1"},
        {"]", "expected value at line 1 column 1"},
        {"[1] x", "trailing characters at line 1 column 5"},
        {"{} {}", "trailing characters at line 1 column 4"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\\x\"", "invalid escape at line 1 column 4"},
        {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
        {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        {"\"a\nb\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
         "column 3"},
        {"\"\x1f\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
         "column 2"},
        {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800\\n\"", "lone leading surrogate in hex escape at line 1 column 8"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\udc00\"", "invalid unicode code point at line 1 column 7"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},          // overlong "/"
        {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},      // surrogate
        {"\"\xf4\x90\x80\x80\"", "invalid unicode code point at line 1 column 2"},  // > U+10FFFF
        {"\"\xe2\x82\"", "invalid unicode code point at line 1 column 2"},          // cut short
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"trux", "expected ident at line 1 column 4"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"01", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+x", "invalid number at line 1 column 4"},
        {"+1", "expected value at line 1 column 1"},
        {"{\"a\":\n  [1,\n   x]}", "expected value at line 3 column 4"},
    };
    for (const SyntaxCase& c : cases) {
        EXPECT_EQ(skip_whole(c.text), c.error) << c.text;
    }
}

TEST(JsonReader, SkipsEveryWellFormedValueAtAnyDepth) {
    // Skipping accepts 5000 nested arrays, far deeper than the 128 levels at which reading a
    // record fails.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // Surrogate-pair escapes, raw UTF-8 and a repeated key all pass as well-formed when the value
    // is only skipped.
    const std::string texts[] = {
        "null",
        " true ",
        "-0.5e-3",
        "\"\\ud83d\\ude00 \xc3\xa9 \\u00e9 \\\" \\/\"",
        "{\"a\":[1,{\"b\":{}},[]],\"a\":null}",
        deep,
        "1e999",  // range is not checked for a value that is dropped
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(skip_whole(text), "") << text.substr(0, 40);
    }
}

TEST(JsonReader, UnescapesStrings) {
    // Two strings in a row: read_string unescapes the first into a std::string, then
    // read_string_view reads the second, which holds no escapes.
    JsonReader reader(R"("a\n\t\"\\\/\b\f\r\u00e9\ud83d\ude00z" "plain")");
    std::string text;
    ASSERT_TRUE(reader.read_string(text));
    EXPECT_EQ(text, "a\n\t\"\\/\b\f\r\xc3\xa9\xf0\x9f\x98\x80z");
    std::string_view view;
    ASSERT_TRUE(reader.read_string_view(view));
    EXPECT_EQ(view, "plain");
}

TEST(JsonReader, ReadsNumbersExactlyWhenTheyFit64Bits) {
    struct Case {
        std::string text;
        JsonNumber::Kind kind;
        std::string described;
    };
    // Integers that fit u64 are Unsigned and negatives that fit i64 are Negative; anything past
    // those bounds, or with a fraction or an exponent, is Float, printed with a fractional part
    // such as 200.0, and an underflow like 1e-400 reads as 0.0.
    const Case cases[] = {
        {"0", JsonNumber::Kind::Unsigned, "integer `0`"},
        {"18446744073709551615", JsonNumber::Kind::Unsigned, "integer `18446744073709551615`"},
        {"-9223372036854775808", JsonNumber::Kind::Negative, "integer `-9223372036854775808`"},
        {"-5", JsonNumber::Kind::Negative, "integer `-5`"},
        {"18446744073709551616", JsonNumber::Kind::Float,
         "floating point `18446744073709551616.0`"},
        {"-9223372036854775809", JsonNumber::Kind::Float,
         "floating point `-9223372036854775808.0`"},
        {"0.7", JsonNumber::Kind::Float, "floating point `0.7`"},
        {"2E2", JsonNumber::Kind::Float, "floating point `200.0`"},
        {"1e-400", JsonNumber::Kind::Float, "floating point `0.0`"},
    };
    for (const Case& c : cases) {
        JsonReader reader(c.text);
        JsonNumber number;
        ASSERT_TRUE(reader.read_number(number)) << c.text;
        EXPECT_EQ(number.kind, c.kind) << c.text;
        EXPECT_EQ(JsonReader::describe_number(number), c.described);
    }
    // An exponent too large for a double, unlike an underflow, fails the read; the column is that
    // of the last digit.
    JsonReader reader("-1e400");
    JsonNumber number;
    ASSERT_FALSE(reader.read_number(number));
    EXPECT_EQ(reader.error().text(), "number out of range at line 1 column 6");
}

TEST(JsonReader, DescribesTheValueFoundInTypeErrors) {
    const SyntaxCase cases[] = {
        {"\"x\"", "invalid type: string \"x\", expected a boolean at line 1 column 3"},
        {"\"a\\\"b\\n\\u0001\"",
         "invalid type: string \"a\\\"b\\n\\u{1}\", expected a boolean at line 1 column 14"},
        {"null", "invalid type: null, expected a boolean at line 1 column 4"},
        {"  5", "invalid type: integer `5`, expected a boolean at line 1 column 3"},
        {"-1.5", "invalid type: floating point `-1.5`, expected a boolean at line 1 column 4"},
        {"{\"a\":1}", "invalid type: map, expected a boolean at line 1 column 1"},
        {"[true]", "invalid type: sequence, expected a boolean at line 1 column 1"},
    };
    for (const SyntaxCase& c : cases) {
        JsonReader reader(c.text);
        bool flag = false;
        ASSERT_FALSE(reader.read_bool(flag)) << c.text;
        EXPECT_EQ(reader.error().kind, DecodeErrorKind::Data) << c.text;
        EXPECT_EQ(reader.error().text(), c.error);
    }
    JsonReader reader("\"abc");  // a malformed value is reported as such, not as a wrong type
    bool flag = false;
    ASSERT_FALSE(reader.read_bool(flag));
    EXPECT_EQ(reader.error().text(), "EOF while parsing a string at line 1 column 4");
}

TEST(JsonReader, KeepsTheFirstErrorAndRefusesToGoOn) {
    // Once the trailing comma has failed, a later fail() returns false without replacing the
    // error, and finish() fails as well, so the first message stays.
    JsonReader reader("[1,]");
    ASSERT_TRUE(reader.begin_array());
    ASSERT_EQ(reader.next_element(), JsonReader::Step::Item);
    JsonNumber number;
    ASSERT_TRUE(reader.read_number(number));
    EXPECT_EQ(reader.next_element(), JsonReader::Step::Failed);
    EXPECT_FALSE(reader.fail(DecodeErrorKind::Data, "later"));
    EXPECT_FALSE(reader.finish());
    EXPECT_EQ(reader.error().text(), "trailing comma at line 1 column 4");
}

TEST(JsonReader, TellsTheFirstMemberEvenAfterAPeek) {
    // peek looks at the next value without taking it; the next_member and next_element calls that
    // follow must still report the first item.
    JsonReader reader("{ \"a\" : [ 1 ] , \"b\":{}}");
    ASSERT_TRUE(reader.begin_object());
    JsonReader::Next next{};
    ASSERT_TRUE(reader.peek(next));
    std::string_view key;
    ASSERT_EQ(reader.next_member(key), JsonReader::Step::Item);
    EXPECT_EQ(key, "a");
    // A member takes three calls: next_member yields the key, read_colon consumes the colon, and a
    // read or a skip consumes the value.
    ASSERT_TRUE(reader.read_colon());
    ASSERT_TRUE(reader.begin_array());
    ASSERT_TRUE(reader.peek(next));
    ASSERT_EQ(reader.next_element(), JsonReader::Step::Item);
    ASSERT_TRUE(reader.skip_value());
    ASSERT_EQ(reader.next_element(), JsonReader::Step::End);
    ASSERT_EQ(reader.next_member(key), JsonReader::Step::Item);
    EXPECT_EQ(key, "b");
    ASSERT_TRUE(reader.read_colon() && reader.skip_value());
    EXPECT_EQ(reader.next_member(key), JsonReader::Step::End);
    EXPECT_TRUE(reader.finish());
}

TEST(JsonReader, BuildsThePathFromTheFailedValueUp) {
    // Segments are added from the failed value outward, each in front of the path so far: "risk",
    // then "[2].risk", then "commands[2].risk", then "[0].commands[2].risk", with no dot before a
    // leading index.
    JsonReader reader("x");
    ASSERT_FALSE(reader.skip_value());
    reader.prefix_error_path("risk");
    reader.prefix_error_path(std::size_t{2});
    reader.prefix_error_path("commands");
    reader.prefix_error_path(std::size_t{0});
    EXPECT_EQ(reader.error().path, "[0].commands[2].risk");
    EXPECT_EQ(reader.error().text_with_path(),
              "[0].commands[2].risk: expected value at line 1 column 1");
}

}  // namespace
}  // namespace velk::core
