// Holding back Ctrl+C and Ctrl+Break while a file is not whole.

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/safety_copy.hpp"
#include "platform/signals.hpp"

namespace velk::platform::detail {

namespace {

struct Holding {
    std::mutex mutex;
    std::condition_variable released;
    int holders = 0;
    std::atomic<bool> held{false};
};

Holding& holding() {
    static Holding state;
    return state;
}

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI remember_break(DWORD event) {
    Holding& state = holding();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        state.held = true;
        return TRUE;
    }
    // Closing the console, logging off or shutting down cannot be put off: the system ends the
    // program once the handlers return (or after a few seconds), so the end waits here until
    // the file is whole.
    std::unique_lock lock(state.mutex);
    state.released.wait(lock, [&] { return state.holders == 0; });
    return FALSE;
}

}  // namespace

HeldSignals::HeldSignals() {
    Holding& state = holding();
    const std::lock_guard lock(state.mutex);
    if (state.holders++ == 0) {
        state.held = false;
        SetConsoleCtrlHandler(remember_break, TRUE);
    }
}

HeldSignals::~HeldSignals() {
    Holding& state = holding();
    {
        const std::lock_guard lock(state.mutex);
        if (--state.holders > 0) {
            return;
        }
        SetConsoleCtrlHandler(remember_break, FALSE);
    }
    state.released.notify_all();
    // The end the system's own handler would have given the process.
    if (state.held.exchange(false)) {
        ExitProcess(STATUS_CONTROL_C_EXIT);
    }
}

}  // namespace velk::platform::detail

namespace velk::platform {

// No signal ends a Windows process on a broken pipe: the write just fails.
void ignore_broken_pipe() {}

}  // namespace velk::platform
