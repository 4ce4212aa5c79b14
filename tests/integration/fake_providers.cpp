#include "fake_providers.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "core/json/writer.hpp"
#include "harness.hpp"

namespace velk::test {

namespace {

std::string json_string(std::string_view text) {
    std::string out;
    core::append_json_string(out, text);
    return out;
}

}  // namespace

std::string ReceivedRequest::header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

bool ReceivedRequest::has_header(const std::string& name) const {
    return headers.find(name) != headers.end();
}

FakeProvider::FakeProvider() : FakeProvider(std::vector<FakeReply>{}) {}

FakeProvider::FakeProvider(std::vector<FakeReply> script) : m_script(std::move(script)) {
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(
                {request.method, request.path, request.target, request.headers, request.body});
        }
        const FakeReply reply = next_reply();
        if (reply.delay.count() > 0) {
            std::unique_lock lock(m_mutex);
            m_stopping_cv.wait_for(lock, reply.delay, [this] { return m_stopping; });
        }
        response.status = reply.status;
        response.set_content(reply.body, reply.content_type.c_str());
    };
    m_server.Get(".*", handler);
    m_server.Post(".*", handler);
    m_server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("fake provider: cannot bind");
    }
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // A stop() that comes before the server runs is lost, and the destructor would wait forever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!m_server.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FakeProvider::~FakeProvider() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopping_cv.notify_all();
    m_server.stop();
    m_thread.join();
}

std::string FakeProvider::base_url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void FakeProvider::set_script(std::vector<FakeReply> script) {
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
    m_next = 0;
}

std::vector<ReceivedRequest> FakeProvider::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t FakeProvider::request_count() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

FakeReply FakeProvider::next_reply() {
    std::lock_guard lock(m_mutex);
    if (m_script.empty()) {
        return FakeReply{200, "{}"};
    }
    const FakeReply reply = m_script[std::min(m_next, m_script.size() - 1)];
    ++m_next;
    return reply;
}

RawTcpFake::RawTcpFake(RawBehaviour behaviour) : m_behaviour(behaviour) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 64) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("raw fake: cannot listen");
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

RawTcpFake::~RawTcpFake() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_thread.join();
    ::close(m_listener);
    for (const int fd : m_open) {
        ::close(fd);
    }
}

std::string RawTcpFake::base_url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::size_t RawTcpFake::connection_count() const {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

void RawTcpFake::serve() {
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                return;
            }
        }
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        {
            std::lock_guard lock(m_mutex);
            ++m_connections;
        }
        if (m_behaviour == RawBehaviour::NeverAnswer) {
            std::lock_guard lock(m_mutex);
            m_open.push_back(fd);
            continue;
        }
        // Wait for the request head so the client has really sent something.
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 2000) > 0) {
            char buffer[4096];
            (void)::recv(fd, buffer, sizeof(buffer), 0);
        }
        if (m_behaviour == RawBehaviour::SendGarbage) {
            constexpr std::string_view k_garbage = "\x01\x02 not http at all \xff\xfe\r\n\r\n";
            (void)::send(fd, k_garbage.data(), k_garbage.size(), MSG_NOSIGNAL);
        }
        ::close(fd);
    }
}

std::string refused_url() {
    return "http://127.0.0.1:" + std::to_string(free_port());
}

std::string gemini_reply_body(const std::vector<std::string>& part_texts) {
    std::string parts;
    for (const auto& text : part_texts) {
        if (!parts.empty()) {
            parts += ',';
        }
        parts += "{\"text\":" + json_string(text) + "}";
    }
    return "{\"candidates\":[{\"content\":{\"role\":\"model\",\"parts\":[" + parts +
           "]},\"finishReason\":\"STOP\"}],\"modelVersion\":\"fake\"}";
}

std::string chat_reply_body(std::string_view content) {
    return "{\"id\":\"fake-1\",\"object\":\"chat.completion\",\"choices\":[{\"index\":0,"
           "\"message\":{\"role\":\"assistant\",\"content\":" +
           json_string(content) + "},\"finish_reason\":\"stop\"}],\"usage\":{\"total_tokens\":1}}";
}

std::string model_answer_json(std::string_view summary, std::string_view command) {
    return "{\"answer_type\":\"command_suggestion\",\"risk\":\"low\",\"summary\":" +
           json_string(summary) + ",\"commands\":[{\"command\":" + json_string(command) +
           ",\"explanation\":\"fake\",\"requires_sudo\":false,\"requires_admin\":false,"
           "\"risk\":\"low\"}],\"warnings\":[],\"validation_steps\":[],\"rollback_steps\":[]}";
}

}  // namespace velk::test
