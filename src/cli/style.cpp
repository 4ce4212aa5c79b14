#include "cli/style.hpp"
#include "platform/console.hpp"

#include <fmt/format.h>

namespace velk::cli {

bool colours_enabled(const EnvLookup& env, bool stream_is_terminal) {
    if (auto force = env("CLICOLOR_FORCE"); force && *force != "0") {
        return true;
    }
    if (!stream_is_terminal) {
        return false;
    }
    if (auto no_color = env("NO_COLOR"); no_color && !no_color->empty()) {
        return false;
    }
    if (auto term = env("TERM"); term && *term == "dumb") {
        return false;
    }
    return true;
}

Painter Painter::for_stream(std::FILE* stream, const EnvLookup& env) {
    return Painter(colours_enabled(env, platform::interprets_escape_codes(stream)));
}

Painter Painter::for_stdout(const EnvLookup& env) {
    return for_stream(stdout, env);
}

Painter Painter::for_stderr(const EnvLookup& env) {
    return for_stream(stderr, env);
}

std::string Painter::paint(std::string_view text, const Look& look) const {
    if (!m_enabled) {
        return std::string(text);
    }
    fmt::text_style style;
    if (look.colour) {
        style |= fmt::fg(*look.colour);
    }
    if (look.bold) {
        style |= fmt::emphasis::bold;
    }
    if (look.dim) {
        style |= fmt::emphasis::faint;
    }
    if (!style.has_foreground() && !style.has_emphasis()) {
        return std::string(text);
    }
    return fmt::format(style, "{}", text);
}

std::string error_word(const Painter& painter) {
    return painter.paint("Error:", look::bold(fmt::terminal_color::red));
}

std::string warn_word(const Painter& painter) {
    return painter.paint("Warn:", look::fg(fmt::terminal_color::yellow));
}

std::string timeout_word(const Painter& painter) {
    return painter.paint("Timeout:", look::bold(fmt::terminal_color::yellow));
}

std::string ok_word(const Painter& painter) {
    return painter.paint("OK:", look::bold(fmt::terminal_color::green));
}

}  // namespace velk::cli
