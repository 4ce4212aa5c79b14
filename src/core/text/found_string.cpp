/*
 * Wraps text in double quotes for display, escaping byte by byte without decoding UTF-8, so a
 * multi-byte character passes through unchanged.
 */
#include "core/text/found_string.hpp"

#include <fmt/format.h>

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

}  // namespace velk::core
