#include "cli/spinner.hpp"
#include "platform/console.hpp"
#include "platform/signals.hpp"

#include <array>
#include <string_view>

namespace velk::cli {

namespace {

constexpr std::array<std::string_view, 10> k_frames = {"⠋", "⠙", "⠹", "⠸", "⠼",
                                                       "⠴", "⠦", "⠧", "⠇", "⠏"};
// For a terminal that would show the Braille frames' bytes as other characters.
constexpr std::array<std::string_view, 4> k_ascii_frames = {"|", "/", "-", "\\"};
// Carriage return, then erase the whole line.
constexpr std::string_view k_clear_line = "\r\x1b[2K";

}  // namespace

Spinner::Spinner(std::FILE* stream, std::string message, Painter painter, bool visible,
                 SpinnerFrames frames)
    : m_stream(stream),
      m_message(std::move(message)),
      m_painter(painter),
      m_visible(visible),
      m_frames(frames) {
    if (m_visible) {
        // A Ctrl+C while the question is out must not leave the spinner's line behind.
        m_clears_on_interrupt = m_stream == stderr;
        if (m_clears_on_interrupt) {
            platform::set_interrupt_text(k_clear_line);
        }
        // The first frame is drawn before the ticker starts, so a question answered before the
        // thread is first scheduled still shows (and clears) its spinner.
        draw(0);
        m_ticker = std::thread([this] { tick_until_stopped(); });
    }
}

Spinner Spinner::thinking(bool wanted, const EnvLookup& env) {
    return Spinner(
        stderr, "Pensando...", Painter::for_stderr(env),
        wanted && platform::terminal_moves_cursor(stderr, env),
        platform::terminal_shows_utf8(env) ? SpinnerFrames::Braille : SpinnerFrames::Ascii);
}

Spinner::~Spinner() {
    finish();
}

void Spinner::finish() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stop) {
            return;
        }
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_ticker.joinable()) {
        m_ticker.join();
    }
    if (m_drawn) {
        platform::write_text(m_stream, k_clear_line);
    }
    if (m_clears_on_interrupt) {
        platform::set_interrupt_text("");
    }
}

void Spinner::tick_until_stopped() {
    std::unique_lock lock(m_mutex);
    for (std::size_t frame = 1; !m_wake.wait_for(lock, k_tick, [this] { return m_stop; });
         ++frame) {
        draw(frame);
    }
}

void Spinner::draw(std::size_t frame) {
    // A background job keeps its frames to itself; it draws again once brought to the front.
    if (!platform::in_terminal_foreground(m_stream)) {
        return;
    }
    const std::string_view glyph = m_frames == SpinnerFrames::Ascii
                                       ? k_ascii_frames[frame % k_ascii_frames.size()]
                                       : k_frames[frame % k_frames.size()];
    std::string line(k_clear_line);
    line += m_painter.paint(glyph, look::fg(fmt::terminal_color::cyan));
    line += ' ';
    line += m_message;
    platform::write_redrawn_text(m_stream, line);
    m_drawn = true;
}

}  // namespace velk::cli
