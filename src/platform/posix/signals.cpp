// Signals on POSIX. The handlers make async-signal-safe calls only, on data set up before the
// state that sends them to it.

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "platform/signals.hpp"

namespace velk::platform {

namespace {

constexpr std::array<int, 4> k_ending_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Standard input's terminal: as it was, echo off, or on its way back to as it was (its mode is
// put back at an end or a stop, but no longer taken off again when the process continues).
enum class Input { Shown, Hidden, Showing };
std::atomic<Input> g_input{Input::Shown};
static_assert(std::atomic<Input>::is_always_lock_free);
termios g_shown_mode{};
termios g_hidden_mode{};

void set_terminal(const termios& mode) {
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : k_ending_signals) {
        sigaddset(&set, number);
    }
    return set;
}

sigset_t only(int number) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    return set;
}

void set_action(int number, void (*handler)(int), const sigset_t& blocked) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = blocked;
    // A hold lets the handler return: the calls it interrupted go on.
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

// Raises `number` on this thread with it unblocked, so that it acts before this returns.
void raise_unblocked(int number) {
    const sigset_t just = only(number);
    sigset_t before;
    pthread_sigmask(SIG_UNBLOCK, &just, &before);
    raise(number);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

extern "C" void on_ending_signal(int number) {
    const int saved_errno = errno;
    if (detail::take_ending_signal(number) == detail::SignalFate::EndsNow) {
        const std::string_view text = detail::stop_redraws_for_the_end();
        if (g_input.load() != Input::Shown) {
            set_terminal(g_shown_mode);
        }
        if (!text.empty()) {
            const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
            (void)written;
        }
        // The signal, blocked while its handler runs, ends the process with the default action
        // as soon as the handler returns, so the parent sees the process killed by it, as always.
        set_action(number, SIG_DFL, only(number));
        raise(number);
    }
    errno = saved_errno;
}

// Ctrl+Z: the echo comes back before the process stops, so the shell it stops into echoes.
extern "C" void on_stop(int number) {
    const int saved_errno = errno;
    if (g_input.load() != Input::Shown) {
        set_terminal(g_shown_mode);
    }
    set_action(number, SIG_DFL, only(number));
    raise_unblocked(number);
    // Continued.
    set_action(number, on_stop, only(number));
    errno = saved_errno;
}

// The shell that continues the process has its own modes on the terminal.
extern "C" void on_continue(int /*number*/) {
    const int saved_errno = errno;
    if (g_input.load() == Input::Hidden) {
        set_terminal(g_hidden_mode);
    }
    errno = saved_errno;
}

// A process started with a signal ignored (in the background, or under nohup) keeps ignoring it.
bool ignored(int number) {
    struct sigaction current {};
    sigaction(number, nullptr, &current);
    return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

namespace detail {

void install_handler() {
    for (const int number : k_ending_signals) {
        if (!ignored(number)) {
            set_action(number, on_ending_signal, ending_signals());
        }
    }
    if (!ignored(SIGTSTP)) {
        set_action(SIGTSTP, on_stop, only(SIGTSTP));
    }
    set_action(SIGCONT, on_continue, only(SIGCONT));
}

void let_held_signal_act(int number) {
    raise_unblocked(number);
}

void wait_for_the_end() {
    for (;;) {
        pause();
    }
}

bool hide_typed_input() {
    termios current{};
    if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &current) != 0) {
        return false;
    }
    g_shown_mode = current;
    g_hidden_mode = current;
    g_hidden_mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    g_input.store(Input::Hidden);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &g_hidden_mode) != 0) {
        g_input.store(Input::Shown);
        return false;
    }
    return true;
}

void show_typed_input() {
    g_input.store(Input::Showing);
    set_terminal(g_shown_mode);
    g_input.store(Input::Shown);
}

void pause_in_handler() {
    const timespec millisecond{0, 1'000'000};
    nanosleep(&millisecond, nullptr);
}

}  // namespace detail

// The handler waits for a redraw under way, so it must not run on the thread drawing: the
// signals go to another thread meanwhile.
void write_redrawn_text(std::FILE* stream, std::string_view text) {
    const sigset_t ending = ending_signals();
    sigset_t before;
    const bool blocked = pthread_sigmask(SIG_BLOCK, &ending, &before) == 0;
    detail::write_unless_ending(stream, text);
    if (blocked) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
}

void ignore_broken_pipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace velk::platform
