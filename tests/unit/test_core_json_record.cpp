/*
 * Tests the table-driven JSON record codec. A JsonRecord specialisation gives a type its name and
 * lists its fields as required, optional or defaulted, each with a member pointer, and
 * read_record, read_record_prefix and write_record work from that table. Writing emits an object
 * with the fields in table order; reading accepts an object with its keys in any order, or an
 * array with one position per field. The test types cover nested records, optionals, vectors of
 * vectors, a type that contains itself and a field with its own codec.
 */
#include "core/json/record.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json_outcome.hpp"

namespace velk::core {
namespace {

struct Point {
    std::int32_t x = 0;
    // This initializer matches the 1.5 default in the table below, so a Point built in code
    // compares equal to one read with weight absent.
    double weight = 1.5;
    std::uint8_t level = 0;
    bool operator==(const Point&) const = default;
};

struct Shape {
    std::string name;
    std::optional<Point> origin;
    std::vector<Point> points;
    std::optional<std::string> note;
    std::vector<std::vector<std::string>> grid;
    bool operator==(const Shape&) const = default;
};

// A type holding a vector of itself, so that each level of nesting opens both a record and a list.
struct Tree {
    std::vector<Tree> kids;
    bool operator==(const Tree&) const = default;
};

// A flag written as "yes" or "no": a codec that a field names for itself.
struct YesNo {
    static std::string expected() { return "yes or no"; }
    // Only the strings yes and no are accepted; any other string fails with a Data error, which
    // read_record then prefixes with the field's path.
    static bool read(JsonReader& reader, bool& out) {
        std::string_view text;
        if (!reader.read_string_view(text)) {
            return false;
        }
        if (text != "yes" && text != "no") {
            return reader.fail(DecodeErrorKind::Data, "invalid value: expected yes or no");
        }
        out = text == "yes";
        return true;
    }
    static void write(JsonWriter& writer, bool value) { writer.string(value ? "yes" : "no"); }
};

struct Answer {
    bool agreed = false;
    bool operator==(const Answer&) const = default;
};

}  // namespace

template <>
struct JsonRecord<Point> {
    static constexpr std::string_view name = "Point";
    // A missing x is an error; a missing weight becomes 1.5, and a missing level ends up 0, as the
    // cases below show.
    static constexpr auto fields =
        std::make_tuple(required("x", &Point::x), defaulted("weight", &Point::weight, 1.5),
                        defaulted("level", &Point::level));
};

template <>
struct JsonRecord<Shape> {
    static constexpr std::string_view name = "Shape";
    // Shape mixes all three kinds of field, and this order is both the order of writing and the
    // order of positions in the array form.
    static constexpr auto fields =
        std::make_tuple(required("name", &Shape::name), optional("origin", &Shape::origin),
                        defaulted("points", &Shape::points), defaulted("note", &Shape::note),
                        defaulted("grid", &Shape::grid));
};

template <>
struct JsonRecord<Tree> {
    static constexpr std::string_view name = "Tree";
    static constexpr auto fields = std::make_tuple(defaulted("kids", &Tree::kids));
};

template <>
struct JsonRecord<Answer> {
    static constexpr std::string_view name = "Answer";
    // required<YesNo> reads and writes this field through YesNo instead of as a JSON boolean.
    static constexpr auto fields = std::make_tuple(required<YesNo>("agreed", &Answer::agreed));
};

namespace {

template <typename T>
std::string outcome(std::string_view text) {
    // Reads the text as T and turns the result into one line: ok followed by the written record,
    // or the error kind followed by its text with its path.
    return outcome(read_record<T>(text));
}

using Case = JsonCase;

TEST(JsonRecord, WritesFieldsInTableOrderAndReadsThemBack) {
    Shape shape;
    shape.name = "tri\"angle";
    shape.origin = Point{-1, 0.25, 7};
    shape.points = {Point{1, 1.0, 0}, Point{2, 2.5, 255}};
    shape.grid = {{"a", "b"}, {}};
    // The empty optional note is left out, while empty vectors are still written, and weight 1.0
    // keeps its fraction.
    const std::string json = write_record(shape);
    EXPECT_EQ(json, R"({"name":"tri\"angle","origin":{"x":-1,"weight":0.25,"level":7},)"
                    R"("points":[{"x":1,"weight":1.0,"level":0},{"x":2,"weight":2.5,"level":255}],)"
                    R"("grid":[["a","b"],[]]})");
    const Result<Shape, DecodeError> back = read_record<Shape>(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, shape);
}

TEST(JsonRecord, ReadsTheObjectForm) {
    // Unknown keys of any shape are skipped, even when repeated, and an escaped key matches once
    // unescaped, but a key's case must match exactly; a repeated known field fails, even a second
    // null for an optional, and a missing field is reported at the closing brace.
    const Case cases[] = {
        // defaults, absent optionals, keys in any order, unknown keys of any shape
        {R"({"name":"s"})", R"(ok {"name":"s","points":[],"grid":[]})"},
        {R"({"grid":[["x"]],"zz":{"a":[1,{"b":null}]},"name":"s","zz":1,"origin":null})",
         R"(ok {"name":"s","points":[],"grid":[["x"]]})"},
        {R"({"name":"s","points":[{"x":3,"level":2}]})",
         R"(ok {"name":"s","points":[{"x":3,"weight":1.5,"level":2}],"grid":[]})"},
        {R"({"n\u0061me":"s"})", R"(ok {"name":"s","points":[],"grid":[]})"},
        // data errors carry the path of the failed value
        {R"({})", "data missing field `name` at line 1 column 2"},
        {R"({"Name":"s"})", "data missing field `name` at line 1 column 12"},
        {R"({"name":"a","name":"b"})", "data duplicate field `name` at line 1 column 18"},
        {R"({"name":"s","origin":null,"origin":null})",
         "data duplicate field `origin` at line 1 column 34"},
        {R"({"name":null})",
         "data name: invalid type: null, expected a string at line 1 column 12"},
        {R"({"name":"s","points":null})",
         "data points: invalid type: null, expected a sequence at line 1 column 25"},
        {R"({"name":"s","origin":"o"})",
         "data origin: invalid type: string \"o\", expected struct Point at line 1 column 24"},
        {R"({"name":"s","points":[{"x":1},{"y":2}]})",
         "data points[1]: missing field `x` at line 1 column 37"},
        {R"({"name":"s","grid":[["a",1]]})",
         "data grid[0][1]: invalid type: integer `1`, expected a string at line 1 column 26"},
        {R"({"name":"s","origin":{"x":1.5}})",
         "data origin.x: invalid type: floating point `1.5`, expected i32 at line 1 column 29"},
        {R"({"name":"s","origin":{"x":2147483648}})",
         "data origin.x: invalid value: integer `2147483648`, expected i32 at line 1 column 36"},
        {R"({"name":"s","origin":{"x":1,"level":-1}})",
         "data origin.level: invalid value: integer `-1`, expected u8 at line 1 column 38"},
        {R"({"name":"s","origin":{"x":1,"weight":true}})",
         "data origin.weight: invalid type: boolean `true`, expected f64 at line 1 column 41"},
        // syntax errors inside a field or an unknown key keep their path too
        {R"({"name":"s","origin":{"x":1,}})", "syntax origin: trailing comma at line 1 column 29"},
        {R"({"name":"s","junk":[1,]})", "syntax junk: trailing comma at line 1 column 23"},
        {R"({"j\u0075nk":["\n",]})", "syntax junk: trailing comma at line 1 column 20"},
        {R"({"name":"s","junk":{"a":[0,{"b\u0063":nul}]}})",
         "syntax junk.a[1].bc: expected ident at line 1 column 42"},
        {R"({"name":"s","junk":[[],[1 2]]})",
         "syntax junk[1]: expected `,` or `]` at line 1 column 27"},
        {R"({"name" "s"})", "syntax name: expected `:` at line 1 column 9"},
        {R"({"name":"s"} [])", "syntax trailing characters at line 1 column 14"},
        {R"("s")", "data invalid type: string \"s\", expected struct Shape at line 1 column 3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome<Shape>(c.text), c.outcome) << c.text;
    }
}

TEST(JsonRecord, ReadsTheArrayForm) {
    // In the array form, trailing positions of defaulted fields may be left out, so [3,2] sets
    // weight to 2.0 and level stays 0; an empty array lacks the required x, and a fourth element
    // counts as trailing characters.
    const Case cases[] = {
        {R"([3])", R"(ok {"x":3,"weight":1.5,"level":0})"},
        {R"([3,2])", R"(ok {"x":3,"weight":2.0,"level":0})"},
        {R"([])",
         "data invalid length 0, expected struct Point with 3 elements at line 1 column 2"},
        {R"([3,2,1,0])", "syntax trailing characters at line 1 column 8"},
        {R"([3,2,1,])", "syntax trailing comma at line 1 column 8"},
        {R"([3,2,1)", "syntax EOF while parsing a list at line 1 column 6"},
        {R"([3,"2"])", "data [1]: invalid type: string \"2\", expected f64 at line 1 column 6"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome<Point>(c.text), c.outcome) << c.text;
    }
    // An optional position must be there (null allowed) unless the field has a default.
    EXPECT_EQ(outcome<Shape>(R"(["s"])"),
              "data invalid length 1, expected struct Shape with 5 elements at line 1 column 5");
    // null fills origin's position and the rest take their defaults; in the next case, [4] and
    // [[5]] are themselves Points in array form.
    EXPECT_EQ(outcome<Shape>(R"(["s",null])"), R"(ok {"name":"s","points":[],"grid":[]})");
    EXPECT_EQ(outcome<Shape>(R"(["s",[4],[[5]]])"),
              R"(ok {"name":"s","origin":{"x":4,"weight":1.5,"level":0},)"
              R"("points":[{"x":5,"weight":1.5,"level":0}],"grid":[]})");
}

TEST(JsonRecord, SpendsTheNestingBudgetOnRecordsAndListsOnly) {
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    // Array form: every "[" opens a Tree or its list of kids.
    EXPECT_TRUE(read_record<Tree>(nested(127)));
    // 128 nested brackets go past the limit, and the error sits on the last opening bracket, at
    // column 128.
    const Result<Tree, DecodeError> too_deep = read_record<Tree>(nested(128));
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error().kind, DecodeErrorKind::Syntax);
    EXPECT_EQ(too_deep.error().text(), "recursion limit exceeded at line 1 column 128");
    // Closing gives levels back, and skipped values take none.
    std::string wide = "[[";
    // 300 siblings, each 120 deep, inside two outer levels: depth adds up only along one path, so
    // the whole text reads though its bracket count far exceeds 128.
    for (int i = 0; i < 300; ++i) {
        wide += nested(120) + ",";
    }
    wide += "[]]]";
    EXPECT_TRUE(read_record<Tree>(wide));
    // The unknown key x holds 1000 levels, and the record still reads.
    EXPECT_TRUE(read_record<Tree>("{\"x\":" + nested(1000) + ",\"kids\":[]}"));
}

TEST(JsonRecord, UsesTheCodecAFieldNames) {
    // Writing goes through YesNo as well, so the value comes back as the string yes.
    EXPECT_EQ(outcome<Answer>(R"({"agreed":"yes"})"), R"(ok {"agreed":"yes"})");
    EXPECT_EQ(outcome<Answer>(R"({"agreed":"maybe"})"),
              "data agreed: invalid value: expected yes or no at line 1 column 17");
}

TEST(JsonRecord, PrefixReaderIgnoresWhatFollowsTheValue) {
    // read_record_prefix stops after the first value and never looks at what follows, not even the
    // unclosed brace; read_record rejects that text but accepts trailing whitespace alone.
    const Result<Point, DecodeError> point = read_record_prefix<Point>(R"({"x":1} trailing {)");
    ASSERT_TRUE(point);
    EXPECT_EQ(point->x, 1);
    EXPECT_FALSE(read_record<Point>(R"({"x":1} trailing {)"));
    EXPECT_TRUE(read_record<Point>("{\"x\":1} \t\r\n"));
}

}  // namespace
}  // namespace velk::core
