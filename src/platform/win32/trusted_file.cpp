#include "platform/trusted_file.hpp"

#include <windows.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <cwctype>

#include "platform/error_text.hpp"
#include "platform/wide_text.hpp"
#include "platform/win32/long_path.hpp"
#include "platform/win32/ownership.hpp"
#include "platform/win32/system.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

bool is_absence(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Opened without FILE_SHARE_DELETE: while it is held no one can rename or remove it, so the
// names below it keep leading where they led when it was judged.
win32::Handle hold(const fs::path& path, DWORD access, DWORD& error) {
    HANDLE raw = CreateFileW(win32::system_name(path).c_str(), access | READ_CONTROL,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    error = raw == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    return win32::Handle(raw == INVALID_HANDLE_VALUE ? nullptr : raw);
}

bool same_folder(const fs::path& a, const fs::path& b) {
    std::wstring left = a.lexically_normal().wstring();
    std::wstring right = b.lexically_normal().wstring();
    while (!left.empty() && (left.back() == L'\\' || left.back() == L'/')) {
        left.pop_back();
    }
    while (!right.empty() && (right.back() == L'\\' || right.back() == L'/')) {
        right.pop_back();
    }
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

TrustedReadFailure unreadable(std::string text, bool not_regular = false) {
    return {std::nullopt, std::move(text), not_regular};
}

TrustedReadFailure untrusted(Distrust distrust) {
    return {std::move(distrust), {}, false};
}

// The path as cmd and PowerShell read it back.
std::string quoted(const fs::path& path) {
    return "\"" + from_wide(path.wstring()) + "\"";
}

}  // namespace

Result<std::optional<std::string>, TrustedReadFailure> read_trusted_file(
    const fs::path& folder, const fs::path& name, bool secret,
    const std::optional<fs::path>& home) {
    const fs::path dir = fs::absolute(folder);
    const fs::path path = dir / name;
    DWORD error = ERROR_SUCCESS;
    // Held first: a folder with something open in it cannot be renamed, nor can the folders
    // above it, so the path leads to the same file until the read is over.
    win32::Handle own_folder = hold(dir, FILE_READ_ATTRIBUTES, error);
    if (!own_folder) {
        if (is_absence(error)) {
            return std::nullopt;
        }
        return Unexpected(unreadable(win32::system_error_text(error)));
    }
    win32::Handle file = hold(path, GENERIC_READ, error);
    if (!file) {
        if (is_absence(error)) {
            return std::nullopt;
        }
        return Unexpected(unreadable(win32::system_error_text(error)));
    }
    // Every folder from the file's up to the profile (or the root): only a file that is there
    // is judged, as what is not there holds nothing of anyone's.
    TrustedPlace place = TrustedPlace::Folder;
    for (fs::path at = dir;; at = at.parent_path()) {
        win32::Handle above;
        HANDLE judged = own_folder.get();
        if (place == TrustedPlace::Above) {
            above = hold(at, FILE_READ_ATTRIBUTES, error);
            if (!above) {
                return Unexpected(
                    untrusted(Distrust{at, place, {}, win32::system_error_text(error)}));
            }
            judged = above.get();
        }
        const auto add =
            place == TrustedPlace::Folder ? win32::AddRights::Count : win32::AddRights::Harmless;
        if (auto distrust = distrust_of(at, place, win32::access_of(judged, add), false)) {
            return Unexpected(untrusted(std::move(*distrust)));
        }
        if ((home && same_folder(at, *home)) || at.parent_path() == at || !at.has_parent_path()) {
            break;
        }
        place = TrustedPlace::Above;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(file.get(), &info)) {
        return Unexpected(unreadable("not a regular file", true));
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Unexpected(unreadable(error_text(EISDIR), true));
    }
    if (auto distrust =
            distrust_of(path, TrustedPlace::File,
                        win32::access_of(file.get(), win32::AddRights::Count), secret)) {
        return Unexpected(untrusted(std::move(*distrust)));
    }
    std::string bytes;
    std::array<char, std::size_t{64} * 1024> chunk{};
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            return Unexpected(unreadable(win32::last_error_text()));
        }
        if (got == 0) {
            return std::optional<std::string>(std::move(bytes));
        }
        bytes.append(chunk.data(), got);
    }
}

std::string privacy_fix(const fs::path& path, TrustedPlace place, const PathAccess& access) {
    const std::string word = quoted(path);
    // A folder passes the user's full control on to what it holds; a folder above keeps what
    // others may read and only loses their other entries.
    std::string fix;
    if (access.foreign_owner) {
        fix = "icacls " + word + " /setowner \"%USERNAME%\" && ";
    }
    const std::string grant = place == TrustedPlace::File ? "F" : "(OI)(CI)F";
    return fix + "icacls " + word + " /inheritance:r /grant:r \"%USERNAME%:" + grant +
           "\" /grant:r \"SYSTEM:" + grant + "\" /grant:r \"Administrators:" + grant + "\"";
}

}  // namespace velk::platform
