#pragma once

// The console and terminal: UTF-8 output, and what a stream attached to one can do.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/env_lookup.hpp"
#include "base/result.hpp"

namespace velk::platform {

// Makes console output UTF-8 where the console needs telling; nothing to do on POSIX. On
// Windows the console's output code page and modes are put back as they were when the process
// ends, also by Ctrl+C or a closed console: the console is shared with the shell that started
// it.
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

// False while the stream is a terminal that another process group is in the foreground of (the
// program runs as a background job): output drawn there would land over the shell's prompt and
// what the user types. True otherwise, and always on Windows, whose consoles have no jobs.
bool in_terminal_foreground(std::FILE* stream);

// True when text sent to a terminal is shown as UTF-8: on POSIX when the locale's character set,
// from the first non-empty of LC_ALL, LC_CTYPE and LANG, is UTF-8 (an unset locale is "C",
// which is not); on Windows always, since set_console_utf8 switches the console to it.
bool terminal_shows_utf8(const EnvLookup& env);

// One line from `stream` (standard input) without its line end; absent at the end of input.
// A Windows console is read as wide characters and the line converted to UTF-8, since the
// bytes it would hand over are in its own code page; anything else is read as the bytes come.
// Fails with the system's error text.
Result<std::optional<std::string>, std::string> read_input_line(std::FILE* stream);

// The keys that end typed input at a terminal, as a user is told them: "Ctrl+D" on POSIX,
// "Ctrl+Z y Enter" on Windows.
std::string_view end_of_input_keys();

}  // namespace velk::platform
