#include "core/http/charset.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

#include "core/http/header_text.hpp"

namespace velk::core {

namespace {

// The charsets that replies name in practice, with the system code page that decodes each.
constexpr auto k_code_pages = std::to_array<std::pair<std::string_view, UINT>>({
    {"us-ascii", 20127},    {"ascii", 20127},       {"iso-8859-1", 28591},  {"latin1", 28591},
    {"iso-8859-2", 28592},  {"iso-8859-3", 28593},  {"iso-8859-4", 28594},  {"iso-8859-5", 28595},
    {"iso-8859-6", 28596},  {"iso-8859-7", 28597},  {"iso-8859-8", 28598},  {"iso-8859-9", 28599},
    {"iso-8859-13", 28603}, {"iso-8859-15", 28605}, {"windows-1250", 1250}, {"windows-1251", 1251},
    {"windows-1252", 1252}, {"windows-1253", 1253}, {"windows-1254", 1254}, {"windows-1255", 1255},
    {"windows-1256", 1256}, {"windows-1257", 1257}, {"windows-1258", 1258}, {"koi8-r", 20866},
    {"koi8-u", 21866},      {"shift_jis", 932},     {"euc-jp", 20932},      {"gb2312", 936},
    {"gbk", 936},           {"gb18030", 54936},     {"big5", 950},          {"euc-kr", 51949},
    {"ibm437", 437},        {"ibm850", 850},
});

std::optional<UINT> code_page_of(std::string_view charset) {
    const auto found =
        std::find_if(k_code_pages.begin(), k_code_pages.end(), [charset](const auto& entry) {
            return charset.size() == entry.first.size() && starts_with_ci(charset, entry.first);
        });
    if (found == k_code_pages.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace

std::optional<std::string> convert_to_utf8(const std::string& charset, std::string_view bytes) {
    const std::optional<UINT> code_page = code_page_of(charset);
    if (!code_page || bytes.size() > static_cast<std::size_t>(INT_MAX / 4)) {
        return std::nullopt;
    }
    if (bytes.empty()) {
        return std::string();
    }
    const int length = static_cast<int>(bytes.size());
    // Bytes the code page cannot decode become U+FFFD.
    const int wide_length = MultiByteToWideChar(*code_page, 0, bytes.data(), length, nullptr, 0);
    if (wide_length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    MultiByteToWideChar(*code_page, 0, bytes.data(), length, wide.data(), wide_length);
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
