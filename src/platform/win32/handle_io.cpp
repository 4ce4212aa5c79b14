#include "platform/win32/handle_io.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velk::platform::win32 {

bool write_all(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        const auto chunk =
            static_cast<DWORD>(std::min<std::size_t>(content.size(), std::size_t{1} << 30));
        DWORD written = 0;
        if (!WriteFile(file, content.data(), chunk, &written, nullptr)) {
            return false;
        }
        content.remove_prefix(written);
    }
    return true;
}

bool copy_bytes(HANDLE from, HANDLE to) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(from, start, nullptr, FILE_BEGIN)) {
        return false;
    }
    std::vector<char> chunk(std::size_t{64} * 1024);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!write_all(to, std::string_view(chunk.data(), got))) {
            return false;
        }
    }
}

}  // namespace velk::platform::win32
