#include "platform/signals.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/console.hpp"

namespace velk::platform {

namespace {

// The holds in force, the signal held back and whether the process is ending, in one word, so
// that a handler and a hold beginning or ending on another thread always agree on which of them
// acts on a signal: none is lost and none acts twice.
std::atomic<std::uint32_t> g_state{0};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
constexpr std::uint32_t k_holds = 0xffff;
constexpr unsigned k_held_shift = 16;
constexpr std::uint32_t k_held = 0xffU << k_held_shift;
constexpr std::uint32_t k_ending = 1U << 24;

std::uint32_t holds_in(std::uint32_t state) {
    return state & k_holds;
}

int held_in(std::uint32_t state) {
    return static_cast<int>((state & k_held) >> k_held_shift);
}

std::array<char, k_max_interrupt_text> g_text{};
std::atomic<std::size_t> g_text_size{0};
std::atomic<bool> g_redraws_stopped{false};
std::atomic<int> g_redraws_under_way{0};
constexpr int k_redraw_wait_pauses = 1000;

void install_once() {
    static const bool installed = [] {
        detail::install_handler();
        return true;
    }();
    (void)installed;
}

}  // namespace

namespace detail {

SignalFate take_ending_signal(int number) {
    std::uint32_t state = g_state.load();
    for (;;) {
        if ((state & k_ending) != 0) {
            return SignalFate::AlreadyEnding;
        }
        const bool held = holds_in(state) > 0;
        // A later signal takes the place of an earlier one: the last word is the user's.
        const std::uint32_t next =
            held ? (state & ~k_held) | (static_cast<std::uint32_t>(number) << k_held_shift)
                 : state | k_ending;
        if (g_state.compare_exchange_weak(state, next)) {
            return held ? SignalFate::Held : SignalFate::EndsNow;
        }
    }
}

std::string_view stop_redraws_for_the_end() {
    g_redraws_stopped.store(true);
    for (int pauses = 0; g_redraws_under_way.load() > 0 && pauses < k_redraw_wait_pauses;
         ++pauses) {
        pause_in_handler();
    }
    return {g_text.data(), g_text_size.load()};
}

void write_unless_ending(std::FILE* stream, std::string_view text) {
    // Counted before the look at the flag, which the handler sets before it looks at the count:
    // either this write sees the flag, or the handler sees the write and waits for it.
    g_redraws_under_way.fetch_add(1);
    if (!g_redraws_stopped.load()) {
        write_text(stream, text);
    }
    g_redraws_under_way.fetch_sub(1);
}

HeldSignals::HeldSignals() {
    install_once();
    std::uint32_t state = g_state.load();
    do {
        if ((state & k_ending) != 0) {
            wait_for_the_end();
        }
    } while (!g_state.compare_exchange_weak(state, state + 1));
}

HeldSignals::~HeldSignals() {
    std::uint32_t state = g_state.load();
    std::uint32_t next = 0;
    do {
        next = state - 1;
        if (holds_in(next) == 0) {
            next &= ~k_held;
        }
    } while (!g_state.compare_exchange_weak(state, next));
    if (holds_in(next) == 0 && held_in(state) != 0) {
        let_held_signal_act(held_in(state));
    }
}

}  // namespace detail

void set_interrupt_text(std::string_view text) {
    install_once();
    const std::size_t size = std::min(text.size(), k_max_interrupt_text);
    // The size goes to zero first, so the handler never writes a text half copied.
    g_text_size.store(0);
    if (size > 0) {
        std::memcpy(g_text.data(), text.data(), size);
        g_text_size.store(size);
    }
}

HiddenInput::HiddenInput() {
    // The handler is in place before the echo goes, so no interruption can leave it off.
    install_once();
    m_active = detail::hide_typed_input();
}

HiddenInput::~HiddenInput() {
    if (m_active) {
        detail::show_typed_input();
    }
}

}  // namespace velk::platform
