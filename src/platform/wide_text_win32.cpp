#include "platform/wide_text.hpp"

#include "base/utf8_encoding.hpp"

#include <windows.h>

#include <climits>

namespace velk::platform {

namespace {

bool is_high_surrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code point at `i` (advancing past a surrogate pair); an unpaired surrogate stands alone.
char32_t next_code_point(std::wstring_view text, std::size_t& i) {
    const char32_t unit = static_cast<char16_t>(text[i++]);
    if (is_high_surrogate(unit) && i < text.size() &&
        is_low_surrogate(static_cast<char16_t>(text[i]))) {
        const char32_t low = static_cast<char16_t>(text[i++]);
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    return unit;
}

}  // namespace

std::wstring to_wide(std::string_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(needed > 0 ? needed : 0), L'\0');
    if (needed > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), needed);
    }
    return wide;
}

std::string from_wide(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        append_utf8(out, next_code_point(text, i));
    }
    return out;
}

std::wstring repair_wide(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t code_point = next_code_point(text, i);
        if (is_high_surrogate(code_point) || is_low_surrogate(code_point)) {
            out.push_back(static_cast<wchar_t>(0xFFFD));
        } else {
            out.append(text.substr(start, i - start));
        }
    }
    return out;
}

}  // namespace velk::platform
