#pragma once

// Waiting for something another thread or process does to become true.

#include <chrono>
#include <functional>
#include <thread>

namespace velk::test {

// Polls `done` until it holds or `timeout` has passed; its last answer.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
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
