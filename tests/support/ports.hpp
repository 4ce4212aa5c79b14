#pragma once

// Loopback ports for tests: one that is free, one that refuses, and waiting for a listener.

#include <chrono>
#include <string>

namespace velk::test {

// A loopback TCP port that nothing listened on a moment ago.
int free_port();

// A loopback port with nothing listening on it (bound, then released): connections are refused.
inline int refused_port() {
    return free_port();
}

// "http://127.0.0.1:PORT" where nothing listens: every connection is refused.
std::string refused_url();

// "http://127.0.0.1:PORT" followed by `path`.
std::string loopback_url(int port, const std::string& path = "");

// True once something accepts connections on 127.0.0.1:port, false after `timeout`.
bool wait_for_port(int port, std::chrono::milliseconds timeout);

}  // namespace velk::test
