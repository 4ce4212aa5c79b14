#pragma once

// The process's signals: interruption and its text, signals held while a file is not whole,
// input typed unseen, broken pipes.

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace velk::platform {

inline constexpr std::size_t k_max_interrupt_text = 64;

// Sets the text written to standard error when the process is interrupted (SIGINT or SIGTERM;
// on Windows Ctrl+C, Ctrl+Break or the console closing), right before it ends the way that
// interruption ends it, exit status included: what a line being redrawn needs so that it is
// not left behind. Cut to k_max_interrupt_text bytes; an empty text removes it. An
// interruption that the process ignores stays ignored. Called from one thread at a time.
void set_interrupt_text(std::string_view text);

// Writes `text` as write_text does, unless the process is being interrupted: what the
// interrupt text clears is never drawn again after it. For a line redrawn while an interrupt
// text is set, from any thread.
void write_redrawn_text(std::FILE* stream, std::string_view text);

// While it lives, what is typed on the terminal of standard input is not echoed, so that a
// secret typed there stays off the screen and out of the scrollback; the line is still edited
// and ended as usual, only unseen. The echo comes back when it is dropped, and before the
// process ends on an interruption. Does nothing when standard input is no terminal. One at a
// time.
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

// While one lives, the signals that would end the process at once (SIGINT and SIGTERM; Ctrl+C
// and Ctrl+Break on Windows) are held back; the last one to go lets a held signal take effect.
// Held for the whole process, not one thread, since any thread may receive them.
class HeldSignals {
public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
};

}  // namespace detail

}  // namespace velk::platform
