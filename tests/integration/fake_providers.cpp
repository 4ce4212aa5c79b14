#include "fake_providers.hpp"

#include <algorithm>

#include "core/json/writer.hpp"

namespace velk::test {

namespace {

std::string json_string(std::string_view text) {
    std::string out;
    core::append_json_string(out, text);
    return out;
}

}  // namespace

FakeProvider::FakeProvider() : FakeProvider(std::vector<FakeReply>{}) {}

FakeProvider::FakeProvider(std::vector<FakeReply> script) : m_script(std::move(script)) {
    m_server.fallback([this](const RecordedRequest&) {
        const FakeReply reply = next_reply();
        FakeResponse response = FakeResponse::text(reply.status, reply.body, reply.content_type);
        response.delay = reply.delay;
        return response;
    });
    m_server.start();
}

void FakeProvider::set_script(std::vector<FakeReply> script) {
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
    m_next = 0;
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

FakeOllama::FakeOllama(std::string chat_body) {
    m_server.get("/api/tags", [](const RecordedRequest&) {
        return FakeResponse::text(
            200, R"({"models":[{"name":"qwen3:8b","model":"qwen3:8b","size":5200000000}]})",
            "application/json; charset=utf-8");
    });
    m_server.post("/v1/chat/completions", [chat_body](const RecordedRequest&) {
        return FakeResponse::text(200, chat_body, "application/json");
    });
    m_server.start();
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
