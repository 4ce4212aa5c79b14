#pragma once

// The one owner of the signals that end or stop the process: SIGINT, SIGTERM, SIGHUP and
// SIGQUIT (on Windows Ctrl+C, Ctrl+Break and the console closing), and SIGTSTP and SIGCONT while
// input is hidden. Its handler is installed at the first use and stays for the process's life;
// what it does is decided from lock-free state: the holds in force, the interrupt text, whether
// input is hidden. A signal that the process inherited as ignored stays ignored.

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace velk::platform {

inline constexpr std::size_t k_max_interrupt_text = 64;

// Sets the text written to standard error when the process is interrupted, right before it ends
// the way that interruption ends it, exit status included: what a line being redrawn needs so
// that it is not left behind. Cut to k_max_interrupt_text bytes; an empty text removes it.
// Called from one thread at a time.
void set_interrupt_text(std::string_view text);

// Writes `text` as write_text does, unless the process is being interrupted: what the
// interrupt text clears is never drawn again after it. For a line redrawn while an interrupt
// text is set, from any thread.
void write_redrawn_text(std::FILE* stream, std::string_view text);

// While it lives, what is typed on the terminal of standard input is not echoed, so that a
// secret typed there stays off the screen and out of the scrollback; the line is still edited
// and ended as usual, only unseen. The echo comes back when it is dropped, before the process
// ends on an interruption, and while the process is stopped (Ctrl+Z); it goes again when the
// process is continued. Does nothing when standard input is no terminal. One at a time.
class HiddenInput {
public:
    HiddenInput();
    ~HiddenInput();
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

    // True when the echo was turned off (and the typed line end is not shown either).
    bool active() const { return m_active; }

private:
    bool m_active = false;
};

// Makes a write to a pipe or socket whose reader has gone fail with an error instead of ending
// the process (a server whose log reader leaves must go on serving); does nothing where no
// signal would end it.
void ignore_broken_pipe();

namespace detail {

// While one lives, a signal that would end the process is held back: it is remembered and takes
// effect, as it would have, once the last one is gone. Held for the whole process, not one
// thread, since any thread may receive them. Once the process has begun to end on a signal, a
// new hold never returns, so that nothing is begun that the end would leave half done.
class HeldSignals {
public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
};

// --- Shared by each system's handler (all safe to call from a signal handler) ----------------

// What becomes of a signal that would end the process: a signal number, or a console event's
// number (1 to 255).
enum class SignalFate {
    Held,           // a hold is in force: remembered, it takes effect when the last hold ends
    EndsNow,        // the caller ends the process with it, after end_of_process_output()
    AlreadyEnding,  // another thread is ending the process already
};
SignalFate take_ending_signal(int number);

// From now on no redraw starts, one under way on another thread is waited for (a second at
// most), and the interrupt text is given back to be written.
std::string_view stop_redraws_for_the_end();

// write_redrawn_text without what the system needs around it.
void write_unless_ending(std::FILE* stream, std::string_view text);

// --- What each system supplies ---------------------------------------------------------------

// Installs the handler, once; called before any state it reads is first set.
void install_handler();
// A held signal takes effect, since the last hold ended: the process ends with it, unless a new
// hold began meanwhile.
void let_held_signal_act(int number);
// For a thread that would begin a hold while the process ends: never returns.
[[noreturn]] void wait_for_the_end();
// Turns the echo of standard input's terminal off, the mode before kept for the handler to put
// back; false, with nothing changed, when standard input is no terminal.
bool hide_typed_input();
// Puts that mode back.
void show_typed_input();
// A pause of about a millisecond that a handler may take.
void pause_in_handler();

}  // namespace detail

}  // namespace velk::platform
