// Signals on Windows: Ctrl+C, Ctrl+Break, and the console closing (or the user logging off, or
// the system shutting down). The console runs the handler on a thread of its own, while it holds
// a lock of its own over the handlers: nothing here takes a lock or changes the handlers once
// they are in place, and a handler waits only for an event that a hold's end sets.

#include <windows.h>

#include <atomic>

#include "platform/signals.hpp"

namespace velk::platform {

namespace {

// The console's input: as it was, echo off, or on its way back to as it was.
enum class Input { Shown, Hidden, Showing };
std::atomic<Input> g_input{Input::Shown};
static_assert(std::atomic<Input>::is_always_lock_free);
DWORD g_shown_mode = 0;

// Set when the last hold ends with an event held; made before the handler is installed.
HANDLE g_hold_ended = nullptr;

// The number the shared state keeps for an event: never 0, which stands for none.
int number_of(DWORD event) {
    return static_cast<int>(event) + 1;
}

// Ctrl+C and Ctrl+Break can be put off; the other events end the process once their handlers
// return (or after a few seconds), so a handler can only wait for the file to be whole.
bool can_be_put_off(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

void prepare_the_end() {
    const std::string_view text = detail::stop_redraws_for_the_end();
    if (g_input.load() != Input::Shown) {
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), g_shown_mode);
    }
    if (!text.empty()) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
                  &written, nullptr);
    }
}

BOOL WINAPI on_console_event(DWORD event) {
    if (!can_be_put_off(event) && event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT &&
        event != CTRL_SHUTDOWN_EVENT) {
        return FALSE;
    }
    for (;;) {
        switch (detail::take_ending_signal(number_of(event))) {
            case detail::SignalFate::EndsNow:
                prepare_the_end();
                // Not handled: the next handler, the system's, ends the process as it always does.
                return FALSE;
            case detail::SignalFate::AlreadyEnding:
                return TRUE;
            case detail::SignalFate::Held:
                if (can_be_put_off(event)) {
                    return TRUE;
                }
                WaitForSingleObject(g_hold_ended, INFINITE);
                break;
        }
    }
}

}  // namespace

namespace detail {

void install_handler() {
    g_hold_ended = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void let_held_signal_act(int number) {
    // A handler waiting for the file to be whole looks again, and ends the process.
    if (g_hold_ended != nullptr) {
        SetEvent(g_hold_ended);
    }
    if (number != number_of(CTRL_C_EVENT) && number != number_of(CTRL_BREAK_EVENT)) {
        return;
    }
    switch (take_ending_signal(number)) {
        case SignalFate::EndsNow:
            prepare_the_end();
            // The end the system's own handler would have given the process.
            ExitProcess(STATUS_CONTROL_C_EXIT);
        case SignalFate::AlreadyEnding:
            wait_for_the_end();
        case SignalFate::Held:
            return;
    }
}

void wait_for_the_end() {
    for (;;) {
        Sleep(INFINITE);
    }
}

bool hide_typed_input() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
        return false;
    }
    g_shown_mode = mode;
    g_input.store(Input::Hidden);
    if (!SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) {
        g_input.store(Input::Shown);
        return false;
    }
    return true;
}

void show_typed_input() {
    g_input.store(Input::Showing);
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), g_shown_mode);
    g_input.store(Input::Shown);
}

void pause_in_handler() {
    Sleep(1);
}

}  // namespace detail

// The console's handler runs on a thread of its own, never on one drawing.
void write_redrawn_text(std::FILE* stream, std::string_view text) {
    detail::write_unless_ending(stream, text);
}

// No signal ends a Windows process on a broken pipe: the write just fails.
void ignore_broken_pipe() {}

}  // namespace velk::platform
