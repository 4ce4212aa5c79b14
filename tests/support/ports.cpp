#include "support/ports.hpp"

#include <thread>

#include "support/raw_connection.hpp"

namespace velk::test {

int free_port() {
    return LoopbackListener().port();
}

std::string refused_url() {
    return loopback_url(refused_port());
}

std::string loopback_url(int port, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

bool wait_for_port(int port, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (RawConnection(port).connected()) {
            return true;
        }
        // At least one attempt, however short the time-out.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace velk::test
