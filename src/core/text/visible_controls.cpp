#include "core/text/visible_controls.hpp"

#include <cstdint>
#include <iterator>

#include <fmt/format.h>

#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"

namespace velk::core {

namespace {

bool is_steering_ascii(unsigned char byte, bool one_line) {
    return (byte < 0x20 && byte != '\t' && (byte != '\n' || one_line)) || byte == 0x7F;
}

// A carriage return directly before a line feed: half of a CRLF line end.
bool is_line_end_return(std::string_view text, std::size_t offset) {
    return text[offset] == '\r' && offset + 1 < text.size() && text[offset + 1] == '\n';
}

// C1 controls, format characters (bidirectional overrides and isolates, zero-width ones, the
// soft hyphen: a command can look like another) and the line and paragraph separators.
bool is_steering_code_point(char32_t code_point) {
    return (code_point >= 0x80 && code_point <= 0x9F) || code_point == 0x2028 ||
           code_point == 0x2029 || is_format_character(code_point);
}

// The offset of the first byte that needs a closer look: a steering ASCII byte or the start of
// a multi-byte sequence. Plain ASCII runs, the common case, cost one comparison per byte.
std::size_t next_suspect(std::string_view text, std::size_t offset, bool one_line) {
    while (offset < text.size()) {
        const auto byte = static_cast<unsigned char>(text[offset]);
        if (byte >= 0x80 || is_steering_ascii(byte, one_line)) {
            return offset;
        }
        ++offset;
    }
    return offset;
}

void append_byte_escapes(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned char>(c));
    }
}

std::string visible_form(std::string_view text, bool one_line) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t offset = next_suspect(text, 0, one_line); offset < text.size();
         offset = next_suspect(text, offset, one_line)) {
        const auto byte = static_cast<unsigned char>(text[offset]);
        if (is_line_end_return(text, offset)) {
            // The line feed after it ends the line; the carriage return has nothing to show.
            out.append(text.substr(copied, offset - copied));
            copied = ++offset;
            continue;
        }
        std::size_t length = 1;
        bool escape = is_steering_ascii(byte, one_line);
        bool as_bytes = escape;
        char32_t code_point = byte;
        if (byte >= 0x80) {
            const Utf8Step step = decode_utf8(text, offset);
            length = step.length;
            code_point = step.code_point;
            as_bytes = !step.valid;
            escape = !step.valid || is_steering_code_point(step.code_point);
        }
        if (escape) {
            if (out.empty()) {
                out.reserve(text.size() + 16);
            }
            out.append(text.substr(copied, offset - copied));
            if (as_bytes) {
                append_byte_escapes(out, text.substr(offset, length));
            } else {
                fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}",
                               static_cast<std::uint32_t>(code_point));
            }
            copied = offset + length;
        }
        offset += length;
    }
    if (copied == 0) {
        return std::string(text);
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace

std::string make_controls_visible(std::string_view text) {
    return visible_form(text, false);
}

std::string make_controls_visible_on_one_line(std::string_view text) {
    return visible_form(text, true);
}

}  // namespace velk::core
