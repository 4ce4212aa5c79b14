/*
 * Builds the short phrases that name a value found where another kind belongs, and the
 * invalid-type message that pairs one with what was expected; found_string reuses
 * quote_found_string for its quoting, the others format their argument with fmt or fixed text.
 */
#include "core/text/found_value.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>

namespace velk::core {

std::string quote_found_string(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') {
                    quoted += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
                } else {
                    quoted += c;
                }
        }
    }
    quoted += '"';
    return quoted;
}

std::string found_string(std::string_view text) {
    return "string " + quote_found_string(text);
}

std::string found_integer(std::int64_t value) {
    return fmt::format("integer `{}`", value);
}

std::string found_integer(std::uint64_t value) {
    return fmt::format("integer `{}`", value);
}

std::string found_float(double value) {
    std::string text;
    if (std::isnan(value)) {
        text = "NaN";
    } else if (std::isinf(value)) {
        text = value < 0 ? "-inf" : "inf";
    } else {
        // std::to_chars without a format writes the shortest text that reads back as the same
        // double, and 32 bytes hold the longest such text, so the result is never cut.
        std::array<char, 32> buffer{};
        const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
        text.assign(buffer.data(), end);
        // A whole value such as 2.0 comes out as "2", which would read as an integer, so ".0" is
        // added; 1e300 already carries an exponent and is left alone.
        if (text.find_first_of(".e") == std::string::npos) {
            text += ".0";
        }
    }
    return fmt::format("floating point `{}`", text);
}

std::string found_boolean(bool value) {
    return value ? "boolean `true`" : "boolean `false`";
}

std::string invalid_type_text(std::string_view found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found, expected);
}

}  // namespace velk::core
