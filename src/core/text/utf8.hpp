#pragma once

// UTF-8 well-formedness, for texts that arrive as raw bytes (environment, paths, files).

#include "base/utf8_encoding.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace velk::core {

// One decoding step: the code point that starts at an offset and its length in bytes. An
// ill-formed sequence yields the length of its maximal ill-formed subpart and `valid` false.
struct Utf8Step {
    char32_t code_point;
    std::size_t length;
    bool valid;
};

// Decodes at `offset`, which must be below the text's size.
Utf8Step decode_utf8(std::string_view text, std::size_t offset);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The same check over a text that arrives in pieces cut anywhere, even inside a sequence: one
// pass over each byte, runs of ASCII eight bytes at a time.
class Utf8Validator {
public:
    // Checks the next piece; false from the first ill-formed sequence on.
    bool feed(std::string_view piece);
    // True when every piece was well-formed and the last one did not stop inside a sequence.
    bool finish() const { return m_valid && m_pending_size == 0; }

private:
    // The start of a sequence cut off at the end of the previous piece.
    char m_pending[4] = {};
    std::size_t m_pending_size = 0;
    bool m_valid = true;
};

// Appends the UTF-8 form of `code_point`, which must be a scalar value (not a surrogate, at most
// U+10FFFF).
using velk::append_utf8;

// `text` with every ill-formed sequence replaced by U+FFFD, one per maximal ill-formed subpart.
std::string to_valid_utf8(std::string_view text);

// A path as text for the user: its bytes as UTF-8, ill-formed sequences replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace velk::core
