#include "core/http/charset.hpp"

#include <windows.h>

#include <climits>

namespace velk::core {

std::optional<std::string> convert_with_system(const KnownCharset& charset,
                                               std::string_view bytes) {
    const UINT code_page = charset.code_page;
    if (code_page == 0 || bytes.size() > static_cast<std::size_t>(INT_MAX / 4)) {
        return std::nullopt;
    }
    if (bytes.empty()) {
        return std::string();
    }
    const int length = static_cast<int>(bytes.size());
    // Bytes the code page cannot decode become U+FFFD.
    const int wide_length = MultiByteToWideChar(code_page, 0, bytes.data(), length, nullptr, 0);
    if (wide_length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    MultiByteToWideChar(code_page, 0, bytes.data(), length, wide.data(), wide_length);
    const int utf8_length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
    if (utf8_length <= 0) {
        return std::nullopt;
    }
    std::string out(static_cast<std::size_t>(utf8_length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, out.data(), utf8_length, nullptr,
                        nullptr);
    return out;
}

}  // namespace velk::core
