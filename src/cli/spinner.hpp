#pragma once

// A one-line progress spinner on its own ticker thread, shown while a question is in flight.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "cli/style.hpp"

namespace velk::cli {

// Braille dots, or plain ASCII for a terminal that would not show them.
enum class SpinnerFrames { Braille, Ascii };

class Spinner {
public:
    static constexpr std::chrono::milliseconds k_tick{80};

    // Starts ticking on `stream` when `visible`; an invisible spinner draws nothing at all, and
    // a visible one draws no frame while its terminal belongs to another job in the foreground.
    Spinner(std::FILE* stream, std::string message, Painter painter, bool visible,
            SpinnerFrames frames = SpinnerFrames::Braille);
    // The spinner for a waiting question: on standard error, drawn only when `wanted` and
    // standard error is a terminal that can redraw a line (not TERM=dumb, nor an unnamed
    // terminal), coloured as `env` allows, in ASCII frames unless the locale is UTF-8. An
    // interruption while it is shown clears its line before the process ends.
    static Spinner thinking(bool wanted, const EnvLookup& env);

    Spinner(const Spinner&) = delete;
    Spinner& operator=(const Spinner&) = delete;
    ~Spinner();

    // Stops the ticker and clears the spinner's line, so that whatever is printed next starts
    // on a clean line. Safe to call more than once.
    void finish();

private:
    void tick_until_stopped();
    void draw(std::size_t frame);

    std::FILE* m_stream;
    std::string m_message;
    Painter m_painter;
    bool m_visible;
    SpinnerFrames m_frames;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_drawn = false;
    bool m_clears_on_interrupt = false;
    std::thread m_ticker;
};

}  // namespace velk::cli
