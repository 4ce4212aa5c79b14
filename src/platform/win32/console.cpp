#include "platform/console.hpp"

// windows.h before the headers that need its types.
// clang-format off
#include <windows.h>
#include <io.h>
// clang-format on

#include <algorithm>
#include <optional>
#include <string>

#include "platform/wide_text.hpp"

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

}  // namespace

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

}  // namespace velk::platform
