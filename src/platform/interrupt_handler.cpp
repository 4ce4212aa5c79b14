#include "platform/interrupt_handler.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "platform/console.hpp"
#include "platform/signals.hpp"

namespace velk::platform {

namespace {

std::array<char, k_max_interrupt_text> g_text{};
std::atomic<std::size_t> g_text_size{0};
// Owned by the one thread that sets texts and hides input.
int g_handler_users = 0;
std::atomic<bool> g_interrupted{false};
std::atomic<int> g_redraws_under_way{0};
constexpr int k_redraw_wait_pauses = 1000;

}  // namespace

namespace interrupt {

std::string_view pending_text() {
    return {g_text.data(), g_text_size.load()};
}

void stop_redraws() {
    g_interrupted.store(true);
    for (int pauses = 0; g_redraws_under_way.load() > 0 && pauses < k_redraw_wait_pauses;
         ++pauses) {
        pause_in_handler();
    }
}

void write_unless_interrupted(std::FILE* stream, std::string_view text) {
    // Counted before the look at the flag, which the handler sets before it looks at the count:
    // either this write sees the flag, or the handler sees the write and waits for it.
    g_redraws_under_way.fetch_add(1);
    if (!g_interrupted.load()) {
        write_text(stream, text);
    }
    g_redraws_under_way.fetch_sub(1);
}

void hold_handler() {
    if (g_handler_users++ == 0) {
        install_handler();
    }
}

void release_handler() {
    if (--g_handler_users == 0) {
        remove_handler();
    }
}

}  // namespace interrupt

void set_interrupt_text(std::string_view text) {
    const std::size_t size = std::min(text.size(), k_max_interrupt_text);
    // The size goes to zero first, so the handler never writes a text half copied.
    const bool had_text = g_text_size.exchange(0) > 0;
    std::memcpy(g_text.data(), text.data(), size);
    g_text_size.store(size);
    if (size > 0 && !had_text) {
        interrupt::hold_handler();
    } else if (size == 0 && had_text) {
        interrupt::release_handler();
    }
}

HiddenInput::HiddenInput() {
    // The handler is in place before the echo goes, so no interruption can leave it off.
    interrupt::hold_handler();
    m_active = interrupt::hide_typed_input();
    if (!m_active) {
        interrupt::release_handler();
    }
}

HiddenInput::~HiddenInput() {
    if (m_active) {
        interrupt::show_typed_input();
        interrupt::release_handler();
    }
}

}  // namespace velk::platform
