#include "platform/win32/renamed_file.hpp"

#include <windows.h>

#include <string_view>

#include "platform/win32/long_path.hpp"

namespace velk::platform::win32 {

namespace fs = std::filesystem;

std::optional<fs::path> entry_of(const fs::path& folder, const FileStamp& file) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(system_name(folder / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::optional<fs::path> entry;
    do {
        const std::wstring_view name(found.cFileName);
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
                0 ||
            name == L"." || name == L"..") {
            continue;
        }
        const fs::path candidate = folder / found.cFileName;
        const std::optional<FileStamp> stamp = file_stamp(candidate);
        if (stamp && stamp->device == file.device && stamp->file_id == file.file_id) {
            entry = candidate;
            break;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return entry;
}

}  // namespace velk::platform::win32
