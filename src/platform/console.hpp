#pragma once

// The console and terminal: UTF-8 output, and what a stream attached to one can do.

#include <cstdio>
#include <string_view>

#include "base/env_lookup.hpp"

namespace velk::platform {

// Makes console output UTF-8 where the console needs telling; nothing to do on POSIX.
void set_console_utf8();

// Writes UTF-8 text to a console stream and flushes it, so lines on standard output and standard
// error keep the order they were produced in. Where the stream is a console that would read
// the bytes in another code page, the text goes to it as wide characters.
void write_text(std::FILE* stream, std::string_view text);

// True when the stream is attached to a terminal.
bool is_terminal(std::FILE* stream);

// True when the stream is a terminal that acts on escape codes (colours, clearing a line)
// rather than showing them: every terminal on POSIX; on Windows a console in which
// set_console_utf8 could switch escape processing on, not the legacy console.
bool interprets_escape_codes(std::FILE* stream);

// True when the stream is a terminal that a line can be redrawn on in place (carriage return,
// erase line): on POSIX one whose TERM names a type other than "dumb" (an unset or empty TERM
// tells nothing about the terminal); on Windows a console that acts on escape codes, unless TERM
// says "dumb".
bool terminal_moves_cursor(std::FILE* stream, const EnvLookup& env);

}  // namespace velk::platform
