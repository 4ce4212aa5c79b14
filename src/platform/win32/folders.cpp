#include "platform/folders.hpp"

// windows.h before the headers that need its types.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include "platform/files.hpp"
#include "platform/wide_text.hpp"
#include "platform/win32/long_path.hpp"
#include "platform/win32/system.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> known_folder(REFKNOWNFOLDERID id) {
    wchar_t* folder = nullptr;
    const HRESULT found = SHGetKnownFolderPath(id, 0, nullptr, &folder);
    std::optional<fs::path> result;
    if (SUCCEEDED(found) && folder != nullptr) {
        result = fs::path(std::wstring(folder));
    }
    // Freed whether or not the lookup succeeded, as the call's contract asks.
    CoTaskMemFree(folder);
    return result;
}

}  // namespace

std::optional<fs::path> roaming_app_data_dir(const EnvLookup& /*env*/) {
    return known_folder(FOLDERID_RoamingAppData);
}

std::optional<fs::path> user_profile_dir(const EnvLookup& /*env*/) {
    return known_folder(FOLDERID_Profile);
}

// The system's own answer, as for the other folders: a variable can be set by anyone who starts
// the program, and a copy of the user's file must not land where that one chose.
std::optional<fs::path> velk_cache_dir(const EnvLookup& /*env*/) {
    const std::optional<fs::path> local = known_folder(FOLDERID_LocalAppData);
    if (!local || !local->is_absolute()) {
        return std::nullopt;
    }
    return *local / "velk" / "cache";
}

std::optional<fs::path> current_working_dir() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) {
        return std::nullopt;
    }
    std::wstring dir(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, dir.data());
    if (length == 0 || length >= needed) {
        return std::nullopt;
    }
    dir.resize(length);
    // A name with an unpaired surrogate has no UTF-8 form: it comes back repaired.
    return fs::path(repair_wide(dir));
}

Result<void, std::string> create_private_dirs(const fs::path& dir) {
    // Asked of the system itself, in the \\?\ form past MAX_PATH, which the C++ library's
    // calls do not take.
    const std::wstring name = win32::system_name(dir);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {};
    }
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        if (auto parent = create_private_dirs(dir.parent_path()); !parent) {
            return parent;
        }
    }
    // New folders take the per-user rights that the application-data folder hands down.
    if (!CreateDirectoryW(name.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return Unexpected(win32::last_error_text());
    }
    return {};
}

}  // namespace velk::platform
