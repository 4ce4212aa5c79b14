#pragma once

// Text that came from outside (a model's reply, a provider's answer) is shown and written only
// in a form that cannot drive a terminal: no cursor moves, window titles, hidden runs or
// reordered characters.

#include <string>
#include <string_view>

namespace velk::core {

// `text` with every character that could steer a terminal or the order of what is shown
// written as a visible escape: C0 controls other than tab and line feed (a lone carriage return
// and escape included) and DEL as "\x" and two lower-case hex digits ("\x1b"); the C1 controls
// U+0080 to U+009F, every format character (general category Cf: the bidirectional overrides,
// isolates and marks, U+200B and the other zero-width characters, U+00AD, ...) and the line and
// paragraph separators U+2028 and U+2029 as "\u{" and the lower-case hex code point "}"
// ("\u{9b}", "\u{202e}"). Each byte of an
// ill-formed UTF-8 sequence is written as "\x" and two hex digits, since some terminals read a
// lone byte of 0x80 to 0x9F as a C1 control. A carriage return directly before a line feed is
// a line end, not a control: it is dropped and the line feed stays. Any other text comes back
// byte for byte.
std::string make_controls_visible(std::string_view text);

// `make_controls_visible` with line feeds written as "\x0a" too, for text that must stay on
// one line (a log event, whose next line a forged line feed would start).
std::string make_controls_visible_on_one_line(std::string_view text);

}  // namespace velk::core
