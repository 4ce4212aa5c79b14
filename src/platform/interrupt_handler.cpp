#include "platform/interrupt_handler.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "platform/platform.hpp"

namespace velk::platform {

namespace {

std::array<char, k_max_interrupt_text> g_text{};
std::atomic<std::size_t> g_text_size{0};
// Owned by the one thread that sets texts and hides input.
int g_handler_users = 0;

}  // namespace

namespace interrupt {

std::string_view pending_text() {
    return {g_text.data(), g_text_size.load()};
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
