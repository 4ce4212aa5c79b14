#pragma once

// A one-pass pull reader over JSON text. It builds no document: callers ask for the next value and
// read it straight into their own records (see core/json_record.hpp). The reader stops at the first
// error, which it keeps with its position; every reading call then returns false.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk::core {

// Syntax: the text is not well-formed JSON or ends early. Data: well-formed JSON that does not fit
// the record (missing, repeated or mistyped field, array form too short, unknown variant).
enum class DecodeErrorKind { Syntax, Data };

// Where reading stopped is the last byte read: the offending byte, the last byte of a value that
// does not fit, or the end of the text. A line feed is the last byte of the line it ends.
struct DecodeError {
    DecodeErrorKind kind = DecodeErrorKind::Syntax;
    // Without position, e.g. "missing field `summary`".
    std::string message;
    // 1-based line of the byte where reading stopped.
    std::size_t line = 0;
    // Bytes of that line up to and including that byte (0 when nothing was read).
    std::size_t column = 0;
    // The failed value from the root: keys joined by ".", positions as [N] ("context.shell",
    // "commands[2].risk"); empty at the root.
    std::string path;

    // "message at line N column M".
    std::string text() const;
    // "path: message at line N column M", or text() when the path is empty.
    std::string text_with_path() const;

    bool operator==(const DecodeError&) const = default;
};

// A JSON number as written: integers keep their exact value when they fit 64 bits.
struct JsonNumber {
    enum class Kind { Unsigned, Negative, Float };
    Kind kind = Kind::Unsigned;
    std::uint64_t unsigned_value = 0;  // Kind::Unsigned
    std::int64_t negative_value = 0;   // Kind::Negative
    double float_value = 0.0;          // Kind::Float
};

class JsonReader {
public:
    // Nesting budget of the whole text: records, lists and one-key variant objects open at once.
    static constexpr int k_nesting_budget = 128;

    enum class Next { Object, Array, String, Number, True, False, Null };
    enum class Step { Item, End, Failed };

    // The text must outlive the reader and every string_view it hands out.
    explicit JsonReader(std::string_view text);

    // Skips white space and tells which kind of value starts there. Fails with "EOF while parsing
    // a value" at the end of the text and "expected value" on a byte that starts no value.
    bool peek(Next& next);

    // Consume the opening bracket (after peek) and take one level of the nesting budget; the
    // opening that brings the budget to 0 fails with "recursion limit exceeded".
    bool begin_object();
    bool begin_array();

    // The next key of the open object; call it right after begin_object and after each member's
    // value (the reader tells the first member by the last byte read). Item: `key`
    // holds it (unescaped; valid until the next reading call), the colon is not yet read. End: the
    // closing brace was consumed and the level given back. Failed: a syntax error ("trailing
    // comma", "key must be a string", ...).
    Step next_member(std::string_view& key);
    // The colon after a key: "expected `:`" or "EOF while parsing an object".
    bool read_colon();

    // The next element of the open array, called like next_member. Item: the element is ready to be
    // read. End: the closing bracket was consumed and the level given back.
    Step next_element();
    // Closes an object whose one wanted member was read (the one-key variant form): anything but
    // "}" fails with "expected value".
    bool end_object();

    // Closes an array whose wanted elements were all read: anything but "]" fails with "trailing
    // characters" ("trailing comma" for a comma directly before the bracket).
    bool end_array();

    // peek, then "invalid type: ..., expected <expected>" unless the next value is of kind
    // `wanted`.
    bool expect(Next wanted, std::string_view expected);

    // Scalars; each expects the value kind that peek reported, else fails with "invalid type".
    bool read_string(std::string& out);
    bool read_string_view(std::string_view& out);  // valid until the next reading call
    bool read_bool(bool& out);
    bool read_null();
    bool read_number(JsonNumber& out);

    // Reads any value for well-formedness and drops it; no depth limit, no nesting budget. Leaves
    // the last key from next_member valid. A failure inside it carries the keys and positions
    // that lead to it from the skipped value.
    bool skip_value();
    // skip_value, handing out the value's own text as it stands in the input (valid as long as
    // the input).
    bool skip_value(std::string_view& raw);

    // Whole-text rule: only white space may follow the value, else "trailing characters".
    bool finish();

    // Fails with "invalid type: <value found>, expected <expected>" (Data). Scalars are read to be
    // described (so the position is after them); an object or array is described by its bracket.
    bool fail_invalid_type(std::string_view expected);
    // Fails at the last byte consumed.
    bool fail(DecodeErrorKind kind, std::string message);
    // Fails at the next byte after white space (the byte that stopped reading).
    bool fail_at_next(DecodeErrorKind kind, std::string message);

    // "integer `5`", "integer `-5`", "floating point `1.5`": a number as the error texts name it.
    static std::string describe_number(const JsonNumber& number);

    bool failed() const { return m_error.has_value(); }
    const DecodeError& error() const { return *m_error; }
    DecodeError take_error() { return std::move(*m_error); }

    // While a failure travels up through the records, each level puts its own path segment first.
    void prefix_error_path(std::string_view key);
    void prefix_error_path(std::size_t index);

    std::size_t offset() const { return m_pos; }

private:
    bool open(char bracket, std::string_view expected);
    Step object_step(std::string_view& key, bool first, bool keep_key);
    Step separator_step(char close, bool first);
    void prefix_path_segment(std::string segment);
    char last_significant_byte() const;
    bool consume(char wanted, const char* at_end, const char* otherwise);
    bool fail_at(std::size_t stop, DecodeErrorKind kind, std::string message);
    bool fail_including_next(DecodeErrorKind kind, std::string message);
    bool syntax_at_next(const char* message);
    bool syntax_here(const char* message);
    void skip_white_space();
    bool scan_string(std::string_view& out, bool keep);
    // A key as scan_string hands it out without keeping escapes.
    void prefix_raw_key(std::string_view raw);
    bool read_escape(std::string& out, bool keep);
    bool read_hex4(std::uint32_t& value);
    bool scan_digits();
    bool scan_number(JsonNumber* out);
    bool scan_literal(std::string_view word);

    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_budget = k_nesting_budget;
    std::string m_scratch;
    std::optional<DecodeError> m_error;
};

}  // namespace velk::core
