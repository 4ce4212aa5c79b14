// Interruption on Windows: Ctrl+C, Ctrl+Break and a closing console turn the console's echo
// back on and write the pending text before the system's own handler ends the process. The
// console runs the handler on a thread of its own, on data set up before it is registered.

#include <windows.h>

#include <atomic>

#include "platform/interrupt_handler.hpp"
#include "platform/signals.hpp"

namespace velk::platform {

namespace {

DWORD g_input_mode = 0;
std::atomic<bool> g_restore_input{false};

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    interrupt::stop_redraws();
    if (g_restore_input.load()) {
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), g_input_mode);
    }
    if (const std::string_view text = interrupt::pending_text(); !text.empty()) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
                  &written, nullptr);
    }
    // Not handled: the next handler, the system's, ends the process as Ctrl+C always does.
    return FALSE;
}

}  // namespace

namespace interrupt {

void install_handler() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void remove_handler() {
    SetConsoleCtrlHandler(on_console_event, FALSE);
}

bool hide_typed_input() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
        return false;
    }
    g_input_mode = mode;
    g_restore_input.store(true);
    if (!SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) {
        g_restore_input.store(false);
        return false;
    }
    return true;
}

void show_typed_input() {
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), g_input_mode);
    g_restore_input.store(false);
}

void pause_in_handler() {
    Sleep(1);
}

}  // namespace interrupt

// The console's handler runs on a thread of its own, never on one drawing.
void write_redrawn_text(std::FILE* stream, std::string_view text) {
    interrupt::write_unless_interrupted(stream, text);
}

}  // namespace velk::platform
