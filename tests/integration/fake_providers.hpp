#pragma once

// Stand-ins for model providers on loopback, for tests of the real programs: an HTTP server
// that answers from a script (Gemini generateContent and OpenAI-style chat-completions bodies,
// error statuses, slow replies) and a raw TCP listener for faults below HTTP (a connection
// closed without a reply, garbage bytes, a peer that never answers).

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

namespace velk::test {

// One scripted reply.
struct FakeReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    // Waited before answering; cut short when the fake stops.
    std::chrono::milliseconds delay{0};
};

// A request as the fake received it.
struct ReceivedRequest {
    std::string method;
    std::string path;    // without the query
    std::string target;  // path and query as sent
    httplib::Headers headers;
    std::string body;

    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
};

// An HTTP server on 127.0.0.1 that answers every method and path from its script: the replies
// are given in order and the last one repeats. Without a script it answers 200 with an empty
// JSON object.
class FakeProvider {
public:
    FakeProvider();
    explicit FakeProvider(std::vector<FakeReply> script);
    ~FakeProvider();
    FakeProvider(const FakeProvider&) = delete;
    FakeProvider& operator=(const FakeProvider&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT"
    std::string base_url() const;

    void set_script(std::vector<FakeReply> script);
    std::vector<ReceivedRequest> requests() const;
    std::size_t request_count() const;

private:
    FakeReply next_reply();

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopping_cv;
    bool m_stopping = false;
    std::vector<FakeReply> m_script;
    std::size_t m_next = 0;
    std::vector<ReceivedRequest> m_requests;
};

// What a RawTcpFake does with each connection it accepts.
enum class RawBehaviour {
    CloseAtOnce,  // reads the request head, then closes without a byte of reply
    SendGarbage,  // answers with bytes that are not HTTP, then closes
    NeverAnswer,  // keeps the connection open and silent until the fake stops
};

class RawTcpFake {
public:
    explicit RawTcpFake(RawBehaviour behaviour);
    ~RawTcpFake();
    RawTcpFake(const RawTcpFake&) = delete;
    RawTcpFake& operator=(const RawTcpFake&) = delete;

    int port() const { return m_port; }
    std::string base_url() const;
    std::size_t connection_count() const;

private:
    void serve();

    RawBehaviour m_behaviour;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<int> m_open;
    std::size_t m_connections = 0;
    bool m_stopping = false;
};

// "http://127.0.0.1:PORT" where nothing listens: every connection is refused.
std::string refused_url();

// A Gemini generateContent reply whose first candidate holds one part per text.
std::string gemini_reply_body(const std::vector<std::string>& part_texts);
// An OpenAI-style chat-completions reply whose first choice's message holds `content`.
std::string chat_reply_body(std::string_view content);
// The JSON of an answer a model might give: {"answer_type":...,"risk":"low","summary":...}.
std::string model_answer_json(std::string_view summary, std::string_view command);

}  // namespace velk::test
