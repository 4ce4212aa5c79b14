/*
 * Serializes values into one growing compact JSON string. Scalars go through append_value or, for
 * strings, append_json_string, and containers go through open and close. One flag, m_need_comma,
 * carries state between calls: each finished value sets it, and an opening bracket or a key clears
 * it, so the next call knows whether to put a comma first. The writer does not check nesting or
 * key and value pairing, so callers must make their calls in valid JSON order.
 */
#include "core/json/writer.hpp"

#include <charconv>
#include <cmath>

#include "core/text/utf8.hpp"

namespace velk::core {

namespace {

constexpr char k_hex[] = "0123456789abcdef";

// The escape of an ASCII byte, or nothing when it stands as it is.
std::string_view escape_of(unsigned char byte, char (&buffer)[6]) {
    switch (byte) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\b':
            return "\\b";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\f':
            return "\\f";
        case '\r':
            return "\\r";
        default:
            break;
    }
    // Bytes 0x20 and above are copied unchanged, including 0x7F and every byte of a multi-byte
    // UTF-8 sequence.
    if (byte >= 0x20) {
        return {};
    }
    buffer[0] = '\\';
    buffer[1] = 'u';
    buffer[2] = '0';
    buffer[3] = '0';
    buffer[4] = k_hex[byte >> 4];
    buffer[5] = k_hex[byte & 0x0F];
    return {buffer, 6};
}

}  // namespace

template <typename Number>
void JsonWriter::append_number(Number value) {
    char buffer[32];
    // With no format given, to_chars writes the shortest text that reads back as the same value.
    // In that form 32 bytes hold any int64, uint64 or double.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    append_value({buffer, static_cast<std::size_t>(end - buffer)});
}

void append_json_string(std::string& out, std::string_view text) {
    const std::size_t literal_start = out.size();
    out.push_back('"');
    // Start of the run of bytes not yet copied. Each run is appended in one go, at each escape and
    // at the end, rather than byte by byte.
    std::size_t plain_from = 0;
    bool non_ascii = false;
    char buffer[6];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        non_ascii |= byte >= 0x80;
        const std::string_view escape = escape_of(byte, buffer);
        if (!escape.empty()) {
            out.append(text, plain_from, i - plain_from);
            out.append(escape);
            plain_from = i + 1;
        }
    }
    out.append(text, plain_from, text.size() - plain_from);
    out.push_back('"');
    // Validation runs only when a byte of 0x80 or above was seen, so pure ASCII costs nothing
    // extra. On failure the output is cut back to just before the opening quote and the literal is
    // written again from the repaired text.
    if (non_ascii && !is_valid_utf8(text)) {
        // Rare: a text that did not come through our reader. Write it again, repaired.
        out.resize(literal_start);
        append_json_string(out, to_valid_utf8(text));
    }
}

void JsonWriter::separate() {
    // Example: begin_object, key("a"), integer(1), key("b") yields {"a":1,"b": with a comma only
    // before the second key, because key clears the flag and each value sets it.
    if (m_need_comma) {
        m_out.push_back(',');
    }
}

void JsonWriter::open(char bracket) {
    separate();
    m_out.push_back(bracket);
    m_need_comma = false;
}

void JsonWriter::close(char bracket) {
    m_out.push_back(bracket);
    m_need_comma = true;
}

void JsonWriter::append_value(std::string_view text) {
    separate();
    m_out.append(text);
    m_need_comma = true;
}

void JsonWriter::begin_object() {
    open('{');
}

void JsonWriter::end_object() {
    close('}');
}

void JsonWriter::key(std::string_view name) {
    separate();
    append_json_string(m_out, name);
    m_out.push_back(':');
    m_need_comma = false;
}

void JsonWriter::begin_array() {
    open('[');
}

void JsonWriter::end_array() {
    close(']');
}

void JsonWriter::string(std::string_view text) {
    separate();
    append_json_string(m_out, text);
    m_need_comma = true;
}

void JsonWriter::boolean(bool value) {
    append_value(value ? "true" : "false");
}

void JsonWriter::null() {
    append_value("null");
}

void JsonWriter::integer(std::int64_t value) {
    append_number(value);
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
    append_number(value);
}

void JsonWriter::number(double value) {
    if (!std::isfinite(value)) {
        null();
        return;
    }
    const std::size_t start = m_out.size();
    append_number(value);
    // The search starts at start so earlier output is ignored. For example, 3.0 is written as "3"
    // and becomes "3.0", while 0.5 and 1e+21 already hold "." or "e" and stay as they are.
    if (m_out.find_first_of(".e", start) == std::string::npos) {
        m_out.append(".0");
    }
}

}  // namespace velk::core
