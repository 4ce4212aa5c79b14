#include "platform/win32/long_path.hpp"

#include <windows.h>

namespace velk::platform::win32 {

namespace {

// The shortest limit of the calls a replacement makes: a folder's, MAX_PATH less room for an
// 8.3 name.
constexpr std::size_t k_short_path_max = MAX_PATH - 12;

constexpr std::wstring_view k_long_prefix = L"\\\\?\\";
constexpr std::wstring_view k_long_share_prefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view k_device_prefix = L"\\\\.\\";

}  // namespace

std::wstring system_name(const std::filesystem::path& path) {
    const std::wstring& given = path.native();
    if (given.starts_with(k_long_prefix) || given.starts_with(k_device_prefix)) {
        return given;
    }
    const DWORD needed = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return given;
    }
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(given.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        return given;
    }
    full.resize(length);
    if (full.size() < k_short_path_max || full.starts_with(k_device_prefix)) {
        return given;
    }
    if (full.starts_with(L"\\\\")) {
        return std::wstring(k_long_share_prefix) + full.substr(2);
    }
    return std::wstring(k_long_prefix) + full;
}

std::filesystem::path ordinary_path(std::wstring name) {
    if (name.starts_with(k_long_share_prefix)) {
        return L"\\\\" + name.substr(k_long_share_prefix.size());
    }
    if (name.starts_with(k_long_prefix) && name.size() >= k_long_prefix.size() + 2 &&
        name[k_long_prefix.size() + 1] == L':') {
        return name.substr(k_long_prefix.size());
    }
    return name;
}

}  // namespace velk::platform::win32
