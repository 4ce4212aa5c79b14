#pragma once

// A loopback listener below HTTP, for faults no HTTP server gives: a connection closed without
// a reply, bytes that are not HTTP, a peer that never answers, or any reply written byte for
// byte. It keeps the request heads it read.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/raw_connection.hpp"

namespace velk::test {

// What a FaultListener does with each connection it accepts.
enum class RawBehaviour {
    CloseAtOnce,  // reads the request head, then closes without a byte of reply
    SendGarbage,  // reads the request head, answers with bytes that are not HTTP, then closes
    NeverAnswer,  // keeps the connection open and silent until the listener is destroyed
};

class FaultListener {
public:
    explicit FaultListener(RawBehaviour behaviour);
    // Reads each request head, writes `reply` as it stands (nothing: a hang-up) and closes.
    explicit FaultListener(std::string reply);
    ~FaultListener();
    FaultListener(const FaultListener&) = delete;
    FaultListener& operator=(const FaultListener&) = delete;

    int port() const { return m_port; }
    std::string base_url() const;                    // "http://127.0.0.1:PORT"
    std::string url(const std::string& path) const;  // base_url() followed by `path`
    std::size_t connection_count() const;
    // The request heads received so far, each as raw bytes.
    std::vector<std::string> heads() const;

private:
    FaultListener(std::string reply, bool hold);
    void serve();

    bool m_hold = false;
    std::string m_reply;
    LoopbackListener m_listener;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<RawConnection>> m_open;
    std::size_t m_connections = 0;
    std::vector<std::string> m_heads;
    std::thread m_thread;
};

// The names the tests first knew it by.
using RawTcpFake = FaultListener;
using RawServer = FaultListener;

}  // namespace velk::test
