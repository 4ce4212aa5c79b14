#include "platform/platform.hpp"

// windows.h before the headers that need its types.
// clang-format off
#include <windows.h>
#include <io.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <tlhelp32.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/stream_bytes.hpp"
#include "platform/wide_text.hpp"
#include "platform/win32/long_path.hpp"
#include "platform/win32/system.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

using win32::Handle;
using win32::last_error_text;
using win32::system_error_text;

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

bool is_console(std::FILE* stream, HANDLE* handle_out) {
    if (stream == nullptr) {
        return false;
    }
    const int fd = _fileno(stream);
    if (fd < 0) {
        return false;
    }
    // The C runtime hands out the handle as an integer; the cast back is how it is meant to be
    // used.
    const auto handle =
        reinterpret_cast<HANDLE>(_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_CHAR ||
        !GetConsoleMode(handle, &mode)) {
        return false;
    }
    if (handle_out != nullptr) {
        *handle_out = handle;
    }
    return true;
}

}  // namespace

EnvLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const std::wstring wide_name = to_wide(name);
        if (wide_name.find(L'=') != std::wstring::npos) {
            return std::nullopt;
        }
        SetLastError(ERROR_SUCCESS);
        const DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
        if (needed == 0) {
            // Set but empty also reports zero; only the error tells the two apart.
            return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                            : std::optional<std::string>("");
        }
        std::wstring value(needed, L'\0');
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
        value.resize(std::min(length, needed));
        return from_wide(value);
    };
}

std::optional<fs::path> roaming_app_data_dir(const EnvLookup& /*env*/) {
    return known_folder(FOLDERID_RoamingAppData);
}

std::optional<fs::path> user_profile_dir(const EnvLookup& /*env*/) {
    return known_folder(FOLDERID_Profile);
}

void set_console_utf8() {
    SetConsoleOutputCP(CP_UTF8);
    // Colours are escape sequences, which a console shows as such until told to interpret them.
    for (const DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE console = GetStdHandle(stream);
        DWORD mode = 0;
        if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
            SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
    }
}

void write_text(std::FILE* stream, std::string_view text) {
    HANDLE console = nullptr;
    if (is_console(stream, &console)) {
        // A console shows wide characters as they are, whatever its code page.
        std::fflush(stream);
        const std::wstring wide = to_wide(text);
        std::wstring_view rest = wide;
        while (!rest.empty()) {
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 16384));
            DWORD written = 0;
            if (!WriteConsoleW(console, rest.data(), chunk, &written, nullptr) || written == 0) {
                break;
            }
            rest.remove_prefix(written);
        }
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

bool is_terminal(std::FILE* stream) {
    return is_console(stream, nullptr);
}

bool interprets_escape_codes(std::FILE* stream) {
    HANDLE console = nullptr;
    DWORD mode = 0;
    // A console that refused escape processing (the legacy console) would show every code.
    return is_console(stream, &console) && GetConsoleMode(console, &mode) &&
           (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool terminal_moves_cursor(std::FILE* stream, const EnvLookup& env) {
    // A console needs no TERM; one is set only where a terminal program says what it is.
    return interprets_escape_codes(stream) && env("TERM") != std::optional<std::string>("dumb");
}

std::optional<std::string> parent_process_name() {
    const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == self) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    if (parent == 0) {
        return std::nullopt;
    }
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == parent) {
            return from_wide(entry.szExeFile);
        }
    }
    return std::nullopt;
}

std::optional<std::string> kernel_release() {
    return std::nullopt;
}

SystemTexts read_system_texts() {
    return {};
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

fs::path path_from_utf8(std::string_view text) {
    return fs::path(to_wide(text));
}

std::FILE* open_file(const std::string& utf8_path, const char* mode) {
    return _wfopen(to_wide(utf8_path).c_str(), to_wide(mode).c_str());
}

Result<void, std::string> create_private_dirs(const fs::path& dir) {
    std::error_code error;
    if (fs::is_directory(dir, error)) {
        return {};
    }
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        if (auto parent = create_private_dirs(dir.parent_path()); !parent) {
            return parent;
        }
    }
    // New folders take the per-user rights that the application-data folder hands down.
    if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return Unexpected(last_error_text());
    }
    return {};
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

// Sockets are handles on Windows, not bounded by the C runtime's file table.
void raise_open_file_limit() {}

// Sockets are not counted against a per-process limit of descriptors.
std::optional<std::size_t> spare_file_descriptors() {
    return std::nullopt;
}

// The process heap gives freed pages back to the system by itself.
void release_free_memory() {}

std::string error_text(int error_number) {
    return std::strerror(error_number);
}

}  // namespace velk::platform
