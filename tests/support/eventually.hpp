#pragma once

// Waiting for something another thread or process does to become true.

#include <chrono>
#include <functional>
#include <thread>

namespace velk::test {

// How long a test waits for what should come soon. CI runs on two loaded cores and under
// sanitizers, where a moment can stretch to seconds; a passing wait ends as soon as the
// condition holds, so only a failure pays for the length.
inline constexpr std::chrono::seconds k_patience{60};

// Polls `done` until it holds or `timeout` has passed; its last answer.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = k_patience) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace velk::test
