#include "core/text/utf8.hpp"

#include <unicode/utf8.h>

#include <array>
#include <cstdint>

namespace velk::core {

namespace {

constexpr std::string_view k_replacement_character = "\xEF\xBF\xBD";

}  // namespace

Utf8Step decode_utf8(std::string_view text, std::size_t offset) {
    // A code point is at most four bytes, so the decoder only ever sees four, which keeps its
    // 32-bit offsets safe for texts of any length.
    const std::string_view window = text.substr(offset, 4);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(window.data());
    std::int32_t length = 0;
    UChar32 code_point = 0;
    U8_NEXT(bytes, length, static_cast<std::int32_t>(window.size()), code_point);
    return {code_point < 0 ? U'\0' : static_cast<char32_t>(code_point),
            static_cast<std::size_t>(length), code_point >= 0};
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const Utf8Step step = decode_utf8(text, offset);
        if (!step.valid) {
            return false;
        }
        offset += step.length;
    }
    return true;
}

void append_utf8(std::string& out, char32_t code_point) {
    std::array<std::uint8_t, U8_MAX_LENGTH> bytes{};
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(bytes.data(), length, static_cast<UChar32>(code_point));
    out.append(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(length));
}

std::string to_valid_utf8(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const Utf8Step step = decode_utf8(text, offset);
        if (step.valid) {
            result.append(text.substr(offset, step.length));
        } else {
            result.append(k_replacement_character);
        }
        offset += step.length;
    }
    return result;
}

std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return to_valid_utf8(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

}  // namespace velk::core
