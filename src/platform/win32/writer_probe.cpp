#include "platform/writer_probe.hpp"

#include <windows.h>

namespace velk::platform {

namespace fs = std::filesystem;

// An open that shares reading alone is refused exactly while someone else has the file open for
// writing.
bool held_open_for_writing(const fs::path& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace velk::platform
