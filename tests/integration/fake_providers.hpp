#pragma once

// Stand-ins for model providers on loopback, for tests of the real programs: the fake HTTP
// server answering from a script (Gemini generateContent and OpenAI-style chat-completions
// bodies, error statuses, slow replies), and the bodies such providers send. Faults below HTTP
// come from the FaultListener (RawTcpFake).

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_http_server.hpp"
#include "support/fault_listener.hpp"
#include "support/ports.hpp"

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
using ReceivedRequest = RecordedRequest;

// An HTTP server on 127.0.0.1 that answers every method and path from its script: the replies
// are given in order and the last one repeats. Without a script it answers 200 with an empty
// JSON object.
class FakeProvider {
public:
    FakeProvider();
    explicit FakeProvider(std::vector<FakeReply> script);

    int port() const { return m_server.port(); }
    // "http://127.0.0.1:PORT"
    std::string base_url() const { return m_server.url(); }

    void set_script(std::vector<FakeReply> script);
    std::vector<ReceivedRequest> requests() const { return m_server.requests(); }
    std::size_t request_count() const { return m_server.request_count(); }

private:
    FakeReply next_reply();

    std::mutex m_mutex;
    std::vector<FakeReply> m_script;
    std::size_t m_next = 0;
    // Last, so it stops before the script its handler reads goes away.
    FakeHttpServer m_server;
};

// An Ollama server: its own model list at GET /api/tags and its OpenAI-compatible API at POST
// /v1/chat/completions (answering `chat_body`); 404 for every other path, as Ollama does.
class FakeOllama {
public:
    explicit FakeOllama(std::string chat_body);

    std::string base_url() const { return m_server.url(); }
    std::vector<ReceivedRequest> requests() const { return m_server.requests(); }

private:
    FakeHttpServer m_server;
};

// A Gemini generateContent reply whose first candidate holds one part per text.
std::string gemini_reply_body(const std::vector<std::string>& part_texts);
// An OpenAI-style chat-completions reply whose first choice's message holds `content`.
std::string chat_reply_body(std::string_view content);
// The JSON of an answer a model might give: {"answer_type":...,"risk":"low","summary":...}.
std::string model_answer_json(std::string_view summary, std::string_view command);

}  // namespace velk::test
