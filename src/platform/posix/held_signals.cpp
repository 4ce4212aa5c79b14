// Holding back the signals that would end the process while a file is not whole.

#include <signal.h>

#include <mutex>

#include "platform/safety_copy.hpp"
#include "platform/signals.hpp"

namespace velk::platform::detail {

namespace {

// One set for the whole process: the dispositions are the process's, not a thread's.
struct Holding {
    std::mutex mutex;
    int holders = 0;
    struct sigaction interrupt {};
    struct sigaction terminate {};
};

Holding& holding() {
    static Holding state;
    return state;
}

volatile sig_atomic_t g_held_signal = 0;  // NOLINT: written by the signal handler

extern "C" void remember_signal(int number) {
    g_held_signal = number;
}

}  // namespace

HeldSignals::HeldSignals() {
    Holding& state = holding();
    const std::lock_guard lock(state.mutex);
    if (state.holders++ > 0) {
        return;
    }
    g_held_signal = 0;
    struct sigaction hold {};
    hold.sa_handler = remember_signal;
    sigemptyset(&hold.sa_mask);
    // Other threads go on with their calls; a write here retries an interrupted one anyway.
    hold.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &hold, &state.interrupt);
    ::sigaction(SIGTERM, &hold, &state.terminate);
}

HeldSignals::~HeldSignals() {
    Holding& state = holding();
    const std::lock_guard lock(state.mutex);
    if (--state.holders > 0) {
        return;
    }
    ::sigaction(SIGINT, &state.interrupt, nullptr);
    ::sigaction(SIGTERM, &state.terminate, nullptr);
    // Sent again under the disposition the process had: ignored where it was ignored.
    if (const int held = g_held_signal; held != 0) {
        g_held_signal = 0;
        ::raise(held);
    }
}

}  // namespace velk::platform::detail

namespace velk::platform {

void ignore_broken_pipe() {
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace velk::platform
