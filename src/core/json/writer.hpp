#pragma once

// A compact JSON writer: no white space between tokens, separators placed by the writer itself.
// Writing cannot fail.

#include <cstdint>
#include <string>
#include <string_view>

namespace velk::core {

// Appends `text` as a JSON string literal. The quotation mark and the reverse solidus are escaped;
// U+0008, U+0009, U+000A, U+000C, U+000D as \b \t \n \f \r, the other control characters as \u00XX
// (lower-case hex); everything else, "/" and non-ASCII included, stays as it is. A byte sequence
// that is not UTF-8 is written as U+FFFD so the output is always valid JSON.
void append_json_string(std::string& out, std::string_view text);

class JsonWriter {
public:
    void begin_object();
    void end_object();
    // A key inside an object; the next call writes its value.
    void key(std::string_view name);
    void begin_array();
    void end_array();

    void string(std::string_view text);
    void boolean(bool value);
    void null();
    void integer(std::int64_t value);
    void unsigned_integer(std::uint64_t value);
    // Shortest text that reads back as the same double; a whole number keeps a ".0"; NaN and the
    // infinities, which JSON cannot hold, are written as null.
    void number(double value);

    const std::string& text() const { return m_out; }
    std::string take() { return std::move(m_out); }

private:
    void separate();
    void open(char bracket);
    void close(char bracket);
    // A whole scalar value, already in its JSON form.
    void append_value(std::string_view text);
    template <typename Number>
    void append_number(Number value);

    std::string m_out;
    bool m_need_comma = false;
};

}  // namespace velk::core
