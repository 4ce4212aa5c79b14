// Interruption on POSIX: SIGINT and SIGTERM turn the terminal's echo back on and write the
// pending text before the signal ends the process. The handler uses async-signal-safe calls
// only, on data set up before it is installed.

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>

#include "platform/interrupt_handler.hpp"
#include "platform/signals.hpp"

namespace velk::platform {

namespace {

constexpr std::array<int, 2> k_signals = {SIGINT, SIGTERM};

termios g_terminal{};
std::atomic<bool> g_restore_terminal{false};

std::array<struct sigaction, k_signals.size()> g_previous{};
std::array<bool, k_signals.size()> g_installed{};

void on_interrupt(int number) {
    interrupt::stop_redraws();
    if (g_restore_terminal.load()) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal);
    }
    if (const std::string_view text = interrupt::pending_text(); !text.empty()) {
        const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
        (void)written;
    }
    // The signal, blocked while its handler runs, ends the process with the default action as
    // soon as the handler returns, so the parent sees the process killed by it, as always.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
    raise(number);
}

}  // namespace

namespace interrupt {

void install_handler() {
    struct sigaction mine {};
    mine.sa_handler = on_interrupt;
    sigemptyset(&mine.sa_mask);
    for (const int number : k_signals) {
        sigaddset(&mine.sa_mask, number);
    }
    for (std::size_t i = 0; i < k_signals.size(); ++i) {
        struct sigaction current {};
        sigaction(k_signals[i], nullptr, &current);
        // A process started in the background with the signal ignored keeps ignoring it.
        const bool ignored = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
        g_installed[i] = !ignored && sigaction(k_signals[i], &mine, &g_previous[i]) == 0;
    }
}

void remove_handler() {
    for (std::size_t i = 0; i < k_signals.size(); ++i) {
        if (g_installed[i]) {
            sigaction(k_signals[i], &g_previous[i], nullptr);
            g_installed[i] = false;
        }
    }
}

bool hide_typed_input() {
    termios current{};
    if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &current) != 0) {
        return false;
    }
    g_terminal = current;
    g_restore_terminal.store(true);
    termios hidden = current;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &hidden) != 0) {
        g_restore_terminal.store(false);
        return false;
    }
    return true;
}

void show_typed_input() {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal);
    g_restore_terminal.store(false);
}

void pause_in_handler() {
    const timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
}

}  // namespace interrupt

// The handler waits for a redraw under way, so it must not run on the thread drawing: the
// signals go to another thread meanwhile.
void write_redrawn_text(std::FILE* stream, std::string_view text) {
    sigset_t interruptions;
    sigemptyset(&interruptions);
    for (const int number : k_signals) {
        sigaddset(&interruptions, number);
    }
    sigset_t before;
    const bool blocked = pthread_sigmask(SIG_BLOCK, &interruptions, &before) == 0;
    interrupt::write_unless_interrupted(stream, text);
    if (blocked) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
}

}  // namespace velk::platform
