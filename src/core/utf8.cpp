#include "core/utf8.hpp"

#include <unicode/utf8.h>

#include <cstdint>

namespace velk::core {

namespace {

constexpr std::string_view k_replacement_character = "\xEF\xBF\xBD";

// Steps `offset` over one code point or one maximal ill-formed subpart; true when it was
// well-formed. A code point is at most four bytes, so the decoder only ever sees four, which
// keeps its 32-bit offsets safe for texts of any length.
bool next_code_point(std::string_view text, std::size_t& offset) {
    const std::string_view window = text.substr(offset, 4);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(window.data());
    std::int32_t consumed = 0;
    UChar32 code_point = 0;
    U8_NEXT(bytes, consumed, static_cast<std::int32_t>(window.size()), code_point);
    offset += static_cast<std::size_t>(consumed);
    return code_point >= 0;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (!next_code_point(text, offset)) {
            return false;
        }
    }
    return true;
}

std::string to_valid_utf8(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t start = offset;
        if (!next_code_point(text, offset)) {
            result.append(k_replacement_character);
        } else {
            result.append(text.substr(start, offset - start));
        }
    }
    return result;
}

}  // namespace velk::core
