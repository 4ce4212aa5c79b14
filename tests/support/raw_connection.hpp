#pragma once

// Loopback TCP below HTTP, on the same sockets library on every system: a connection the test
// writes and reads at its own pace, and a listener that hands over each connection it accepts.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace velk::test {

class LoopbackListener;

class RawConnection {
public:
    // Connects to 127.0.0.1:port; connected() tells whether it succeeded.
    explicit RawConnection(int port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const;
    // True once a read found the connection closed by the peer (or failed).
    bool closed() const;

    // Writes every byte; false when the connection failed first.
    bool send(std::string_view bytes);

    // Reads until the peer closes the connection, `text` has arrived (when not empty), or
    // nothing came for `quiet`; returns what arrived during this call.
    std::string read(std::chrono::milliseconds quiet, std::string_view text = {});

private:
    friend class LoopbackListener;
    struct State;
    explicit RawConnection(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// Listens on 127.0.0.1 and a free port.
class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const;

    // Waits for the next connection; null once stop() was called.
    std::unique_ptr<RawConnection> accept();
    // Ends a wait in accept(), now or in the next call, from any thread.
    void stop();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace velk::test
