#include "core/json/reader.hpp"

#include "core/text/hex_digit.hpp"
#include "core/text/utf8.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#include "core/text/found_value.hpp"
#include "core/text/utf8.hpp"

namespace velk::core {

namespace {

constexpr std::array<bool, 256> make_plain_table() {
    std::array<bool, 256> plain{};
    for (std::size_t byte = 0x20; byte < 0x80; ++byte) {
        plain[byte] = byte != '"' && byte != '\\';
    }
    return plain;
}

// Bytes that a string holds as they are: printable ASCII but the quote and the backslash.
constexpr std::array<bool, 256> k_plain = make_plain_table();

// The kind of value that each byte starts, if any. A literal is told by its first letter; the
// rest of it is checked when it is read.
constexpr std::array<std::optional<JsonReader::Next>, 256> make_value_starts() {
    std::array<std::optional<JsonReader::Next>, 256> starts{};
    starts['{'] = JsonReader::Next::Object;
    starts['['] = JsonReader::Next::Array;
    starts['"'] = JsonReader::Next::String;
    starts['t'] = JsonReader::Next::True;
    starts['f'] = JsonReader::Next::False;
    starts['n'] = JsonReader::Next::Null;
    starts['-'] = JsonReader::Next::Number;
    for (char digit = '0'; digit <= '9'; ++digit) {
        starts[static_cast<unsigned char>(digit)] = JsonReader::Next::Number;
    }
    return starts;
}

constexpr std::array<std::optional<JsonReader::Next>, 256> k_value_starts = make_value_starts();

bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// For a number whose double conversion was out of range: true when it is too large (rather than
// too close to zero). Estimates the decimal exponent from the digits and the exponent part.
bool magnitude_too_large(std::string_view number) {
    std::size_t i = number.empty() || number[0] != '-' ? 0 : 1;
    long estimate = 0;
    bool significant = false;
    for (; i < number.size() && is_digit(number[i]); ++i) {
        significant = significant || number[i] != '0';
        estimate += significant ? 1 : 0;
    }
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && is_digit(number[i]); ++i) {
            if (significant) {
                continue;
            }
            significant = number[i] != '0';
            estimate -= significant ? 0 : 1;
        }
    }
    long exponent = 0;
    bool negative_exponent = false;
    if (i < number.size()) {
        ++i;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
            negative_exponent = number[i] == '-';
            ++i;
        }
        for (; i < number.size(); ++i) {
            if (exponent < 100000000) {
                exponent = exponent * 10 + (number[i] - '0');
            }
        }
    }
    return estimate + (negative_exponent ? -exponent : exponent) > 0;
}

}  // namespace

std::string DecodeError::text() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string DecodeError::text_with_path() const {
    return path.empty() ? text() : path + ": " + text();
}

JsonReader::JsonReader(std::string_view text) : m_text(text) {}

bool JsonReader::fail_at(std::size_t stop, DecodeErrorKind kind, std::string message) {
    if (m_error) {
        return false;
    }
    DecodeError error;
    error.kind = kind;
    error.message = std::move(message);
    // The byte where reading stopped (the last one read) belongs to its line, a line feed being
    // the last byte of the line it ends.
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i + 1 < stop; ++i) {
        if (m_text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    error.line = line;
    error.column = stop - line_start;
    m_error = std::move(error);
    return false;
}

bool JsonReader::fail(DecodeErrorKind kind, std::string message) {
    return fail_at(m_pos, kind, std::move(message));
}

bool JsonReader::fail_at_next(DecodeErrorKind kind, std::string message) {
    skip_white_space();
    return fail_including_next(kind, std::move(message));
}

bool JsonReader::fail_including_next(DecodeErrorKind kind, std::string message) {
    return fail_at(m_pos < m_text.size() ? m_pos + 1 : m_pos, kind, std::move(message));
}

bool JsonReader::syntax_at_next(const char* message) {
    return fail_including_next(DecodeErrorKind::Syntax, message);
}

bool JsonReader::syntax_here(const char* message) {
    return fail_at(m_pos, DecodeErrorKind::Syntax, message);
}

void JsonReader::skip_white_space() {
    while (m_pos < m_text.size() && is_white_space(m_text[m_pos])) {
        ++m_pos;
    }
}

bool JsonReader::peek(Next& next) {
    if (m_error) {
        return false;
    }
    skip_white_space();
    if (m_pos >= m_text.size()) {
        return syntax_here("EOF while parsing a value");
    }
    const std::optional<Next> starts = k_value_starts[static_cast<unsigned char>(m_text[m_pos])];
    if (!starts) {
        return syntax_at_next("expected value");
    }
    next = *starts;
    return true;
}

bool JsonReader::expect(Next wanted, std::string_view expected) {
    Next next{};
    if (!peek(next)) {
        return false;
    }
    return next == wanted || fail_invalid_type(expected);
}

bool JsonReader::open(char bracket, std::string_view expected) {
    if (!expect(bracket == '{' ? Next::Object : Next::Array, expected)) {
        return false;
    }
    if (--m_budget == 0) {
        return syntax_at_next("recursion limit exceeded");
    }
    ++m_pos;
    return true;
}

bool JsonReader::begin_object() {
    return open('{', "a map");
}

bool JsonReader::begin_array() {
    return open('[', "a sequence");
}

// What follows inside an open container: its closing bracket (End), or the next member or element
// (Item), with a comma before it unless it is the first.
JsonReader::Step JsonReader::separator_step(char close, bool first) {
    const bool object = close == '}';
    skip_white_space();
    if (m_pos >= m_text.size()) {
        syntax_here(object ? "EOF while parsing an object" : "EOF while parsing a list");
        return Step::Failed;
    }
    if (m_text[m_pos] == close) {
        ++m_pos;
        return Step::End;
    }
    if (first) {
        return Step::Item;
    }
    if (m_text[m_pos] != ',') {
        syntax_at_next(object ? "expected `,` or `}`" : "expected `,` or `]`");
        return Step::Failed;
    }
    ++m_pos;
    skip_white_space();
    if (m_pos >= m_text.size()) {
        syntax_here("EOF while parsing a value");
        return Step::Failed;
    }
    if (m_text[m_pos] == close) {
        syntax_at_next("trailing comma");
        return Step::Failed;
    }
    return Step::Item;
}

JsonReader::Step JsonReader::object_step(std::string_view& key, bool first, bool keep_key) {
    const Step step = separator_step('}', first);
    if (step != Step::Item) {
        return step;
    }
    if (m_text[m_pos] != '"') {
        syntax_at_next("key must be a string");
        return Step::Failed;
    }
    ++m_pos;
    return scan_string(key, keep_key) ? Step::Item : Step::Failed;
}

// An open container has read nothing yet exactly when the last byte read, white space aside, is
// its own opening bracket: every value, and so every member, ends in another byte.
char JsonReader::last_significant_byte() const {
    std::size_t at = m_pos;
    while (at > 0 && is_white_space(m_text[at - 1])) {
        --at;
    }
    return at > 0 ? m_text[at - 1] : '\0';
}

JsonReader::Step JsonReader::next_member(std::string_view& key) {
    if (m_error) {
        return Step::Failed;
    }
    const Step step = object_step(key, last_significant_byte() == '{', true);
    if (step == Step::End) {
        ++m_budget;
    }
    return step;
}

bool JsonReader::consume(char wanted, const char* at_end, const char* otherwise) {
    if (m_error) {
        return false;
    }
    skip_white_space();
    if (m_pos >= m_text.size()) {
        return syntax_here(at_end);
    }
    if (m_text[m_pos] != wanted) {
        return syntax_at_next(otherwise);
    }
    ++m_pos;
    return true;
}

bool JsonReader::read_colon() {
    return consume(':', "EOF while parsing an object", "expected `:`");
}

JsonReader::Step JsonReader::next_element() {
    if (m_error) {
        return Step::Failed;
    }
    const Step step = separator_step(']', last_significant_byte() == '[');
    if (step == Step::End) {
        ++m_budget;
    }
    return step;
}

bool JsonReader::end_object() {
    if (!consume('}', "EOF while parsing an object", "expected value")) {
        return false;
    }
    ++m_budget;
    return true;
}

bool JsonReader::end_array() {
    if (m_error) {
        return false;
    }
    skip_white_space();
    if (m_pos >= m_text.size()) {
        return syntax_here("EOF while parsing a list");
    }
    if (m_text[m_pos] == ']') {
        ++m_pos;
        ++m_budget;
        return true;
    }
    if (m_text[m_pos] == ',') {
        ++m_pos;
        skip_white_space();
        if (m_pos < m_text.size() && m_text[m_pos] == ']') {
            return syntax_at_next("trailing comma");
        }
    }
    return syntax_at_next("trailing characters");
}

bool JsonReader::scan_string(std::string_view& out, bool keep) {
    const std::size_t start = m_pos;
    std::size_t segment = m_pos;
    bool unescaped = false;
    for (;;) {
        while (m_pos < m_text.size() && k_plain[static_cast<unsigned char>(m_text[m_pos])]) {
            ++m_pos;
        }
        if (m_pos >= m_text.size()) {
            return syntax_here("EOF while parsing a string");
        }
        const auto byte = static_cast<unsigned char>(m_text[m_pos]);
        if (byte == '"') {
            if (unescaped) {
                m_scratch.append(m_text, segment, m_pos - segment);
                out = m_scratch;
            } else {
                out = m_text.substr(start, m_pos - start);
            }
            ++m_pos;
            return true;
        }
        if (byte == '\\') {
            if (keep) {
                if (!unescaped) {
                    m_scratch.clear();
                    unescaped = true;
                }
                m_scratch.append(m_text, segment, m_pos - segment);
            }
            ++m_pos;
            if (!read_escape(m_scratch, keep)) {
                return false;
            }
            segment = m_pos;
            continue;
        }
        if (byte < 0x20) {
            ++m_pos;
            return syntax_here("control character (\\u0000-\\u001F) found while parsing a string");
        }
        const Utf8Step step = decode_utf8(m_text, m_pos);
        if (!step.valid) {
            ++m_pos;
            return syntax_here("invalid unicode code point");
        }
        m_pos += step.length;
    }
}

bool JsonReader::read_hex4(std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (m_pos >= m_text.size()) {
            return syntax_here("EOF while parsing a string");
        }
        const int digit = hex_digit_value(m_text[m_pos++]);
        if (digit < 0) {
            return syntax_here("invalid escape");
        }
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
}

bool JsonReader::read_escape(std::string& out, bool keep) {
    if (m_pos >= m_text.size()) {
        return syntax_here("EOF while parsing a string");
    }
    const char c = m_text[m_pos++];
    char plain = 0;
    switch (c) {
        case '"':
        case '\\':
        case '/':
            plain = c;
            break;
        case 'b':
            plain = '\b';
            break;
        case 'f':
            plain = '\f';
            break;
        case 'n':
            plain = '\n';
            break;
        case 'r':
            plain = '\r';
            break;
        case 't':
            plain = '\t';
            break;
        case 'u':
            break;
        default:
            return syntax_here("invalid escape");
    }
    if (plain != 0) {
        if (keep) {
            out.push_back(plain);
        }
        return true;
    }
    std::uint32_t code_point = 0;
    if (!read_hex4(code_point)) {
        return false;
    }
    if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
        return syntax_here("invalid unicode code point");
    }
    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
        for (const char wanted : {'\\', 'u'}) {
            if (m_pos >= m_text.size()) {
                return syntax_here("EOF while parsing a string");
            }
            if (m_text[m_pos] != wanted) {
                return syntax_here("lone leading surrogate in hex escape");
            }
            ++m_pos;
        }
        std::uint32_t trailing = 0;
        if (!read_hex4(trailing)) {
            return false;
        }
        if (trailing < 0xDC00 || trailing > 0xDFFF) {
            return syntax_here("lone leading surrogate in hex escape");
        }
        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (trailing - 0xDC00);
    }
    if (keep) {
        append_utf8(out, static_cast<char32_t>(code_point));
    }
    return true;
}

bool JsonReader::scan_literal(std::string_view word) {
    for (const char expected : word) {
        if (m_pos >= m_text.size()) {
            return syntax_here("EOF while parsing a value");
        }
        if (m_text[m_pos++] != expected) {
            return syntax_here("expected ident");
        }
    }
    return true;
}

bool JsonReader::scan_digits() {
    if (m_pos >= m_text.size()) {
        return syntax_here("EOF while parsing a value");
    }
    if (!is_digit(m_text[m_pos])) {
        ++m_pos;
        return syntax_here("invalid number");
    }
    while (m_pos < m_text.size() && is_digit(m_text[m_pos])) {
        ++m_pos;
    }
    return true;
}

bool JsonReader::scan_number(JsonNumber* out) {
    const std::size_t start = m_pos;
    const bool negative = m_text[m_pos] == '-';
    if (negative) {
        ++m_pos;
    }
    if (m_pos >= m_text.size()) {
        return syntax_here("EOF while parsing a value");
    }
    std::uint64_t magnitude = 0;
    bool is_float = false;
    if (m_text[m_pos] == '0') {
        ++m_pos;
        if (m_pos < m_text.size() && is_digit(m_text[m_pos])) {
            ++m_pos;
            return syntax_here("invalid number");
        }
    } else if (is_digit(m_text[m_pos])) {
        constexpr std::uint64_t k_max = std::numeric_limits<std::uint64_t>::max();
        while (m_pos < m_text.size() && is_digit(m_text[m_pos])) {
            const auto digit = static_cast<std::uint64_t>(m_text[m_pos] - '0');
            if (magnitude > (k_max - digit) / 10) {
                is_float = true;  // too long for 64 bits: kept as a double
            } else {
                magnitude = magnitude * 10 + digit;
            }
            ++m_pos;
        }
    } else {
        ++m_pos;
        return syntax_here("invalid number");
    }
    if (m_pos < m_text.size() && m_text[m_pos] == '.') {
        ++m_pos;
        is_float = true;
        if (!scan_digits()) {
            return false;
        }
    }
    if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
        ++m_pos;
        is_float = true;
        if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-')) {
            ++m_pos;
        }
        if (!scan_digits()) {
            return false;
        }
    }
    if (out == nullptr) {
        return true;
    }
    constexpr std::uint64_t k_negative_limit = std::uint64_t{1} << 63;
    if (!is_float && !negative) {
        out->kind = JsonNumber::Kind::Unsigned;
        out->unsigned_value = magnitude;
        return true;
    }
    if (!is_float && magnitude <= k_negative_limit) {
        out->kind = JsonNumber::Kind::Negative;
        out->negative_value = magnitude == k_negative_limit
                                  ? std::numeric_limits<std::int64_t>::min()
                                  : -static_cast<std::int64_t>(magnitude);
        return true;
    }
    const std::string_view token = m_text.substr(start, m_pos - start);
    double value = 0.0;
    const auto [end, status] = std::from_chars(token.data(), token.data() + token.size(), value);
    (void)end;
    if (status == std::errc::result_out_of_range) {
        if (magnitude_too_large(token)) {
            return syntax_here("number out of range");
        }
        value = negative ? -0.0 : 0.0;
    }
    out->kind = JsonNumber::Kind::Float;
    out->float_value = value;
    return true;
}

bool JsonReader::read_string(std::string& out) {
    std::string_view view;
    if (!read_string_view(view)) {
        return false;
    }
    out.assign(view);
    return true;
}

bool JsonReader::read_string_view(std::string_view& out) {
    if (!expect(Next::String, "a string")) {
        return false;
    }
    ++m_pos;
    return scan_string(out, true);
}

bool JsonReader::read_bool(bool& out) {
    Next next{};
    if (!peek(next)) {
        return false;
    }
    if (next != Next::True && next != Next::False) {
        return fail_invalid_type("a boolean");
    }
    out = next == Next::True;
    return scan_literal(out ? "true" : "false");
}

bool JsonReader::read_null() {
    return expect(Next::Null, "null") && scan_literal("null");
}

bool JsonReader::read_number(JsonNumber& out) {
    return expect(Next::Number, "a number") && scan_number(&out);
}

bool JsonReader::skip_value(std::string_view& raw) {
    Next next{};
    if (!peek(next)) {
        return false;
    }
    const std::size_t start = m_pos;
    if (!skip_value()) {
        return false;
    }
    raw = m_text.substr(start, m_pos - start);
    return true;
}

bool JsonReader::skip_value() {
    // One entry per container being skipped: depth is bounded by the text, not by the budget. The
    // keys stay escaped views into the text, so that skipping writes nothing to the scratch buffer.
    struct Level {
        bool object;
        std::size_t index;
        std::string_view key;
    };
    std::vector<Level> open;
    // A failure inside the skipped value names its place like one inside a record field: the
    // containers it lies in, less the innermost when the failure is in that container's own syntax.
    const auto fail_within = [&](std::size_t levels) {
        for (std::size_t i = levels; i-- > 0;) {
            if (open[i].object) {
                prefix_raw_key(open[i].key);
            } else {
                prefix_error_path(open[i].index);
            }
        }
        return false;
    };
    std::string_view ignored;
    for (;;) {
        Next next{};
        if (!peek(next)) {
            return fail_within(open.size());
        }
        bool first = false;
        bool scanned = true;
        switch (next) {
            case Next::Object:
            case Next::Array:
                open.push_back({next == Next::Object, 0, {}});
                ++m_pos;
                first = true;
                break;
            case Next::String:
                ++m_pos;
                scanned = scan_string(ignored, false);
                break;
            case Next::Number:
                scanned = scan_number(nullptr);
                break;
            case Next::True:
                scanned = scan_literal("true");
                break;
            case Next::False:
                scanned = scan_literal("false");
                break;
            case Next::Null:
                scanned = scan_literal("null");
                break;
        }
        if (!scanned) {
            return fail_within(open.size());
        }
        for (;;) {
            if (open.empty()) {
                return true;
            }
            Level& level = open.back();
            const Step step =
                level.object ? object_step(level.key, first, false) : separator_step(']', first);
            if (step == Step::Failed) {
                return fail_within(open.size() - 1);
            }
            if (step == Step::End) {
                open.pop_back();
                first = false;
                continue;
            }
            if (!first && !level.object) {
                ++level.index;
            }
            first = false;
            if (level.object && !read_colon()) {
                return fail_within(open.size());
            }
            break;
        }
    }
}

void JsonReader::prefix_raw_key(std::string_view raw) {
    if (raw.find('\\') == std::string_view::npos) {
        prefix_error_path(raw);
        return;
    }
    // The view lies inside the text between its quotes: read that literal again, unescaped.
    JsonReader literal(std::string_view(raw.data() - 1, raw.size() + 2));
    std::string key;
    if (literal.read_string(key)) {
        prefix_error_path(key);
    }
}

bool JsonReader::finish() {
    if (m_error) {
        return false;
    }
    skip_white_space();
    return m_pos >= m_text.size() || syntax_at_next("trailing characters");
}

std::string JsonReader::describe_number(const JsonNumber& number) {
    switch (number.kind) {
        case JsonNumber::Kind::Unsigned:
            return found_integer(number.unsigned_value);
        case JsonNumber::Kind::Negative:
            return found_integer(number.negative_value);
        case JsonNumber::Kind::Float:
            break;
    }
    return found_float(number.float_value);
}

bool JsonReader::fail_invalid_type(std::string_view expected) {
    Next next{};
    if (!peek(next)) {
        return false;
    }
    std::string found;
    switch (next) {
        case Next::Object:
        case Next::Array:
            // A container is named by its bracket and not read.
            return fail_including_next(
                DecodeErrorKind::Data,
                invalid_type_text(next == Next::Object ? "map" : "sequence", expected));
        case Next::String: {
            ++m_pos;
            std::string_view text;
            if (!scan_string(text, true)) {
                return false;
            }
            found = found_string(text);
            break;
        }
        case Next::Number: {
            JsonNumber number;
            if (!scan_number(&number)) {
                return false;
            }
            found = describe_number(number);
            break;
        }
        case Next::True:
        case Next::False:
            if (!scan_literal(next == Next::True ? "true" : "false")) {
                return false;
            }
            found = found_boolean(next == Next::True);
            break;
        case Next::Null:
            if (!scan_literal("null")) {
                return false;
            }
            found = "null";
            break;
    }
    return fail(DecodeErrorKind::Data, invalid_type_text(found, expected));
}

// A key is joined to a key after it with "."; nothing stands between a segment and a position.
void JsonReader::prefix_path_segment(std::string segment) {
    if (!m_error) {
        return;
    }
    std::string& path = m_error->path;
    if (!path.empty() && path.front() != '[') {
        segment.push_back('.');
    }
    segment.append(path);
    path = std::move(segment);
}

void JsonReader::prefix_error_path(std::string_view key) {
    prefix_path_segment(std::string(key));
}

void JsonReader::prefix_error_path(std::size_t index) {
    std::string segment = "[";
    segment.append(std::to_string(index));
    segment.push_back(']');
    prefix_path_segment(std::move(segment));
}

}  // namespace velk::core
