// Replies reach the terminal and files only through this function: whatever the bytes, what it
// returns must be well-formed UTF-8 without a single character that could steer a terminal,
// and a text that needed nothing but plain line ends must come back otherwise untouched.

#include "core/text/utf8.hpp"
#include "core/text/visible_controls.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition, int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken at %s:%d\n", __FILE__, line);
        std::abort();
    }
}

bool steers(char32_t c) {
    return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// True when the text is well-formed and holds no steering character.
bool is_harmless(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const velk::core::Utf8Step step = velk::core::decode_utf8(text, offset);
        if (!step.valid || steers(step.code_point)) {
            return false;
        }
        offset += step.length;
    }
    return true;
}

// The text with each carriage return that directly precedes a line feed taken out: what the
// function makes of CRLF line ends before it looks for anything else.
std::string with_plain_line_ends(std::string_view text) {
    std::string plain;
    for (std::size_t offset = 0; offset < text.size(); ++offset) {
        if (text[offset] != '\r' || offset + 1 == text.size() || text[offset + 1] != '\n') {
            plain.push_back(text[offset]);
        }
    }
    return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string shown = velk::core::make_controls_visible(text);
    const std::string plain = with_plain_line_ends(text);
    check(is_harmless(shown));
    if (is_harmless(plain)) {
        check(shown == plain);
    } else {
        check(shown != plain && shown.size() > plain.size());
    }
    check(velk::core::make_controls_visible(shown) == shown);
    return 0;
}
