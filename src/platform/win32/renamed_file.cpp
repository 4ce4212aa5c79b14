#include "platform/win32/renamed_file.hpp"

#include <windows.h>

#include <string_view>

#include "platform/wide_text.hpp"
#include "platform/win32/long_path.hpp"
#include "platform/win32/system.hpp"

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

SettledReplacement settle_unmoved_replacement(const fs::path& temporary, const fs::path& path,
                                              const std::optional<FileStamp>& old,
                                              const std::function<bool()>& move_new_into_place) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(L".");
    const std::optional<fs::path> aside = old ? entry_of(folder, *old) : std::nullopt;
    if (move_new_into_place()) {
        if (aside) {
            DeleteFileW(system_name(*aside).c_str());
        }
        return {SettledReplacement::Replaced, {}};
    }
    const DWORD moving = GetLastError();
    if (aside && MoveFileExW(system_name(*aside).c_str(), system_name(path).c_str(),
                             MOVEFILE_WRITE_THROUGH)) {
        SetLastError(moving);
        return {SettledReplacement::Restored, {}};
    }
    const std::string old_place =
        aside ? "'" + from_wide(aside->wstring()) + "'"
              : "a file the system named in '" + from_wide(folder.wstring()) + "'";
    SetLastError(moving);
    return {SettledReplacement::BothKept,
            system_error_text(moving) + "; '" + from_wide(path.wstring()) +
                "' was not replaced: its old content is in " + old_place +
                " and the new content in '" + from_wide(temporary.wstring()) + "'"};
}

}  // namespace velk::platform::win32
