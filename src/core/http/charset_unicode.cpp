#include "core/http/charset_unicode.hpp"

#include <cstdint>

#include "core/text/utf8.hpp"

namespace velk::core {

namespace {

constexpr char32_t k_replacement = 0xFFFD;

std::uint32_t unit_at(std::string_view bytes, std::size_t offset, std::size_t size,
                      bool big_endian) {
    std::uint32_t unit = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte =
            static_cast<unsigned char>(bytes[offset + (big_endian ? i : size - 1 - i)]);
        unit = (unit << 8U) | byte;
    }
    return unit;
}

bool is_surrogate(std::uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

void decode_utf16(std::string_view bytes, bool big_endian, std::string& out) {
    std::size_t offset = 0;
    while (offset + 2 <= bytes.size()) {
        const std::uint32_t unit = unit_at(bytes, offset, 2, big_endian);
        offset += 2;
        if (!is_surrogate(unit)) {
            append_utf8(out, unit);
            continue;
        }
        if (unit <= 0xDBFF && offset + 2 <= bytes.size()) {
            const std::uint32_t low = unit_at(bytes, offset, 2, big_endian);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                offset += 2;
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10U) + (low - 0xDC00));
                continue;
            }
        }
        append_utf8(out, k_replacement);
    }
    if (offset < bytes.size()) {
        append_utf8(out, k_replacement);
    }
}

void decode_utf32(std::string_view bytes, bool big_endian, std::string& out) {
    std::size_t offset = 0;
    for (; offset + 4 <= bytes.size(); offset += 4) {
        const std::uint32_t unit = unit_at(bytes, offset, 4, big_endian);
        append_utf8(out, unit > 0x10FFFF || is_surrogate(unit) ? k_replacement : unit);
    }
    if (offset < bytes.size()) {
        append_utf8(out, k_replacement);
    }
}

// The byte order a leading mark names, dropping the mark; big-endian when there is none.
bool take_byte_order(std::string_view& bytes, std::size_t unit_size) {
    const std::string_view big =
        unit_size == 2 ? std::string_view("\xFE\xFF", 2) : std::string_view("\x00\x00\xFE\xFF", 4);
    const std::string_view little =
        unit_size == 2 ? std::string_view("\xFF\xFE", 2) : std::string_view("\xFF\xFE\x00\x00", 4);
    if (bytes.substr(0, unit_size) == little) {
        bytes.remove_prefix(unit_size);
        return false;
    }
    if (bytes.substr(0, unit_size) == big) {
        bytes.remove_prefix(unit_size);
    }
    return true;
}

}  // namespace

std::string decode_unicode_form(CharsetForm form, std::string_view bytes) {
    std::string out;
    switch (form) {
        case CharsetForm::Utf16: {
            const bool big_endian = take_byte_order(bytes, 2);
            decode_utf16(bytes, big_endian, out);
            break;
        }
        case CharsetForm::Utf16Le:
        case CharsetForm::Utf16Be:
            decode_utf16(bytes, form == CharsetForm::Utf16Be, out);
            break;
        case CharsetForm::Utf32: {
            const bool big_endian = take_byte_order(bytes, 4);
            decode_utf32(bytes, big_endian, out);
            break;
        }
        case CharsetForm::Utf32Le:
        case CharsetForm::Utf32Be:
            decode_utf32(bytes, form == CharsetForm::Utf32Be, out);
            break;
        case CharsetForm::Ascii:
            for (const char c : bytes) {
                if (static_cast<unsigned char>(c) < 0x80) {
                    out += c;
                } else {
                    out += "\xEF\xBF\xBD";
                }
            }
            break;
        case CharsetForm::Converter:
            break;
    }
    return out;
}

}  // namespace velk::core
