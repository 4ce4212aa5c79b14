#include "platform/files.hpp"

#include <windows.h>

#include <array>
#include <cerrno>
#include <memory>

#include "platform/error_text.hpp"
#include "platform/stream_bytes.hpp"
#include "platform/wide_text.hpp"
#include "platform/win32/long_path.hpp"
#include "platform/win32/system.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

using win32::Handle;
using win32::last_error_text;

// The longest name of one file, in UTF-16 units.
constexpr std::size_t k_name_max = 255;

}  // namespace

fs::path path_from_utf8(std::string_view text) {
    return fs::path(to_wide(text));
}

std::FILE* open_file(const std::string& utf8_path, const char* mode) {
    return _wfopen(to_wide(utf8_path).c_str(), to_wide(mode).c_str());
}

// Through the C runtime, so its failures read as those of the other C-runtime reads (a file
// opened to read its last lines, say).
Result<std::string, std::string> read_file_bytes(const fs::path& path) {
    // The runtime refuses a folder as if access were denied; the caller is told what it is.
    const std::wstring name = win32::system_name(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Unexpected(error_text(EISDIR));
    }
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(_wfopen(name.c_str(), L"rb"),
                                                               &std::fclose);
    if (!file) {
        return Unexpected(error_text(errno != 0 ? errno : ENOENT));
    }
    return read_stream_bytes(file.get());
}

Result<std::string, std::string> read_regular_file(const fs::path& path, bool follow_links) {
    const std::string named = "'" + from_wide(path.wstring()) + "'";
    // Opening a reparse point itself, not what it leads to, is how a link is told apart.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE raw = CreateFileW(win32::system_name(path).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, flags, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        return Unexpected(last_error_text());
    }
    const Handle file(raw);
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(raw) != FILE_TYPE_DISK || !GetFileInformationByHandle(raw, &info)) {
        return Unexpected(named + " is not a regular file");
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Unexpected(named + " is a symbolic link, not a regular file");
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Unexpected(named + " is not a regular file");
    }
    std::string bytes;
    std::array<char, std::size_t{64} * 1024> chunk{};
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(raw, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            return Unexpected(last_error_text());
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(chunk.data(), got);
    }
}

std::size_t name_max_in(const fs::path& /*folder*/) {
    return k_name_max;
}

}  // namespace velk::platform
