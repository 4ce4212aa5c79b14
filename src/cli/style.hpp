#pragma once

// Terminal styling, decided in one place: every coloured word of the client goes through a
// Painter, which knows whether its stream may receive escape codes at all.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/color.h>

#include "base/env_lookup.hpp"

namespace velk::cli {

// What a piece of text looks like: an optional 16-colour foreground, bold, dimmed.
struct Look {
    std::optional<fmt::terminal_color> colour;
    bool bold = false;
    bool dim = false;
};

namespace look {
inline constexpr Look plain() {
    return {};
}
inline constexpr Look dim() {
    return {std::nullopt, false, true};
}
inline constexpr Look fg(fmt::terminal_color c) {
    return {c, false, false};
}
inline constexpr Look bold(fmt::terminal_color c) {
    return {c, true, false};
}
}  // namespace look

// True when styling should reach a stream: always when CLICOLOR_FORCE is set and not "0";
// otherwise only on a terminal, and never when NO_COLOR is non-empty or TERM is "dumb".
bool colours_enabled(const EnvLookup& env, bool stream_is_terminal);

// Wraps texts in escape codes, or leaves them as they are when colours are off.
class Painter {
public:
    explicit Painter(bool enabled) : m_enabled(enabled) {}

    // The painter for a stream of this process, from its environment and the stream's kind.
    static Painter for_stream(std::FILE* stream, const EnvLookup& env);
    static Painter for_stdout(const EnvLookup& env);
    static Painter for_stderr(const EnvLookup& env);

    bool enabled() const { return m_enabled; }

    // The text with the look applied; the characters of `text` are unchanged either way.
    std::string paint(std::string_view text, const Look& look) const;

private:
    bool m_enabled;
};

// The words in front of messages, each in its one look: "Error:" red and bold, "Warn:" yellow,
// "Timeout:" yellow and bold, "OK:" green and bold.
std::string error_word(const Painter& painter);
std::string warn_word(const Painter& painter);
std::string timeout_word(const Painter& painter);
std::string ok_word(const Painter& painter);

}  // namespace velk::cli
