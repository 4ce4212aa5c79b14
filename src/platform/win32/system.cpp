#include "platform/win32/system.hpp"

#include "platform/wide_text.hpp"

namespace velk::platform::win32 {

// The system's own description of an error code, without its closing line break.
std::string system_error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : L"";
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    if (text.empty()) {
        text = L"unknown error";
    }
    return from_wide(text) + " (os error " + std::to_string(code) + ")";
}

std::string last_error_text() {
    return system_error_text(GetLastError());
}

}  // namespace velk::platform::win32
