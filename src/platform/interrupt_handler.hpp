#pragma once

// The part of interruption handling that both systems share: the text to write and the count
// of those who need the system's handler; each system installs and removes its own.

#include <cstdio>
#include <string_view>

namespace velk::platform::interrupt {

// The text set by set_interrupt_text; safe to call from a signal handler.
std::string_view pending_text();

// For the handlers: from now on no redraw starts, and one under way on another thread is
// waited for (a second at most). Safe to call from a signal handler.
void stop_redraws();
// write_redrawn_text without what the system needs around it.
void write_unless_interrupted(std::FILE* stream, std::string_view text);

// The first hold installs the system's handler, the last release removes it.
void hold_handler();
void release_handler();

// Per system.
void install_handler();
void remove_handler();
// Turns the echo of standard input's terminal off, the mode before kept for the handler to
// put back; false, with nothing changed, when standard input is no terminal.
bool hide_typed_input();
// Puts that mode back.
void show_typed_input();
// A pause of about a millisecond that a handler may take.
void pause_in_handler();

}  // namespace velk::platform::interrupt
