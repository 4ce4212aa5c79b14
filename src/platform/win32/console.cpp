#include "platform/console.hpp"

// windows.h before the headers that need its types.
// clang-format off
#include <windows.h>
#include <io.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "platform/error_text.hpp"
#include "platform/wide_text.hpp"
#include "platform/win32/system.hpp"

namespace velk::platform {

namespace {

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

// The console as the process found it, put back when it ends.
struct FoundConsole {
    std::mutex mutex;
    bool saved = false;
    UINT output_code_page = 0;
    std::array<std::pair<HANDLE, DWORD>, 2> modes{};  // a null handle: no console there
};

FoundConsole& found_console() {
    static FoundConsole found;
    return found;
}

void restore_console() {
    FoundConsole& found = found_console();
    const std::lock_guard lock(found.mutex);
    if (!found.saved) {
        return;
    }
    found.saved = false;
    std::fflush(stdout);
    std::fflush(stderr);
    // In reverse: where both streams are the same console, its first mode is the one it had.
    for (auto it = found.modes.rbegin(); it != found.modes.rend(); ++it) {
        if (it->first != nullptr) {
            SetConsoleMode(it->first, it->second);
        }
    }
    if (found.output_code_page != 0) {
        SetConsoleOutputCP(found.output_code_page);
    }
}

// Ctrl+C, Ctrl+Break and a closed console end the process without the C runtime's exit
// functions; the next handler (in the end the system's) still decides how it ends.
BOOL WINAPI restore_on_console_event(DWORD) {
    restore_console();
    return FALSE;
}

void save_console() {
    FoundConsole& found = found_console();
    {
        const std::lock_guard lock(found.mutex);
        if (found.saved) {
            return;
        }
        found.saved = true;
        found.output_code_page = GetConsoleOutputCP();
        std::size_t i = 0;
        for (const DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
            const HANDLE console = GetStdHandle(stream);
            DWORD mode = 0;
            if (console != INVALID_HANDLE_VALUE && console != nullptr &&
                GetConsoleMode(console, &mode)) {
                found.modes.at(i) = {console, mode};
            }
            ++i;
        }
    }
    std::atexit(restore_console);
    SetConsoleCtrlHandler(restore_on_console_event, TRUE);
}

}  // namespace

void set_console_utf8() {
    save_console();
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

bool in_terminal_foreground(std::FILE*) {
    return true;
}

bool terminal_shows_utf8(const EnvLookup&) {
    return true;
}

Result<std::optional<std::string>, std::string> read_input_line(std::FILE* stream) {
    HANDLE console = nullptr;
    if (stream != nullptr && is_console(stream, &console)) {
        std::wstring line;
        std::array<wchar_t, 256> chunk{};
        while (true) {
            DWORD read = 0;
            if (!ReadConsoleW(console, chunk.data(), static_cast<DWORD>(chunk.size()), &read,
                              nullptr)) {
                return Unexpected(win32::last_error_text());
            }
            if (read == 0) {
                break;
            }
            line.append(chunk.data(), read);
            if (line.ends_with(L'\n')) {
                break;
            }
        }
        // Ctrl+Z at the start of a line is how a console user ends the input.
        if (line.empty() || line.front() == L'\x1a') {
            return std::optional<std::string>();
        }
        while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) {
            line.pop_back();
        }
        return std::optional(from_wide(line));
    }
    std::string line;
    std::array<char, 256> chunk{};
    bool any = false;
    while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), stream) != nullptr) {
        any = true;
        line += chunk.data();
        if (line.ends_with('\n')) {
            line.pop_back();
            if (line.ends_with('\r')) {
                line.pop_back();
            }
            return std::optional(std::move(line));
        }
    }
    if (std::ferror(stream)) {
        return Unexpected(error_text(EIO));
    }
    return any ? std::optional(std::move(line)) : std::nullopt;
}

std::string_view end_of_input_keys() {
    return "Ctrl+Z y Enter";
}

}  // namespace velk::platform
