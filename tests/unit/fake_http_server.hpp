#pragma once

// Small loopback servers for the outbound HTTP tests: an httplib server on a port of its own,
// a port that refuses connections, and a listener that hangs up on every connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace velk::test {

// What a fake server saw of one request.
struct SeenRequest {
    std::string method;
    std::string path;
    std::string query;
    std::string body;
    std::multimap<std::string, std::string, httplib::detail::ci> headers;

    std::optional<std::string> header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
};

class FakeHttpServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    FakeHttpServer() = default;
    ~FakeHttpServer() { stop(); }
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    // Serves `handler` for GET or POST on `path`, remembering each request before it runs, so a
    // test that got the reply sees the request too.
    void get(const std::string& path, Handler handler) {
        m_server.Get(path, recording(std::move(handler)));
    }
    void post(const std::string& path, Handler handler) {
        m_server.Post(path, recording(std::move(handler)));
    }

    // Binds 127.0.0.1 on a free port and serves on a thread of its own. Connections made before
    // the thread runs wait in the listen queue.
    void start() {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() is a no-op until the loop runs, so a test that ends at once would never join.
        while (!m_server.is_running()) {
            std::this_thread::yield();
        }
    }
    void stop() {
        if (m_thread.joinable()) {
            m_server.stop();
            m_thread.join();
        }
    }

    int port() const { return m_port; }
    std::string url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::vector<SeenRequest> seen() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    Handler recording(Handler handler) {
        return [this, handler](const httplib::Request& request, httplib::Response& response) {
            SeenRequest seen{request.method, request.path, {}, request.body, {}};
            for (const auto& [name, value] : request.params) {
                seen.query += (seen.query.empty() ? "" : "&") + name + "=" + value;
            }
            for (const auto& [name, value] : request.headers) {
                seen.headers.emplace(name, value);
            }
            {
                std::lock_guard lock(m_mutex);
                m_seen.push_back(std::move(seen));
            }
            handler(request, response);
        };
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<SeenRequest> m_seen;
};

// A loopback port with nothing listening on it: bound, then released.
inline int refused_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A loopback listener below HTTP: for each connection it reads the request head, keeps its bytes,
// writes `reply` as it stands (nothing at all: a hang-up without reply) and closes.
class RawServer {
public:
    explicit RawServer(std::string reply = {}) : m_reply(std::move(reply)) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~RawServer() {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    std::string url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // The heads received so far, each as raw bytes.
    std::vector<std::string> heads() const {
        std::lock_guard lock(m_mutex);
        return m_heads;
    }

private:
    void serve() {
        for (;;) {
            int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    break;
                }
                head.append(buffer, static_cast<size_t>(got));
            }
            {
                std::lock_guard lock(m_mutex);
                m_heads.push_back(head);
            }
            if (!m_reply.empty()) {
                ::send(client, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
            }
            ::close(client);
        }
    }

    std::string m_reply;
    int m_fd = -1;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_heads;
    std::thread m_thread;
};

}  // namespace velk::test
