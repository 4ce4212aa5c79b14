#pragma once

// The part of interruption handling that both systems share: the text to write and the count
// of those who need the system's handler; each system installs and removes its own.

#include <string_view>

namespace velk::platform::interrupt {

// The text set by set_interrupt_text; safe to call from a signal handler.
std::string_view pending_text();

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

}  // namespace velk::platform::interrupt
