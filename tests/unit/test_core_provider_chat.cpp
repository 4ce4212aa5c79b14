/*
 * Exercises openai_chat against a local fake HTTP server: URL building, what is sent, how replies
 * become an AskResponse, which failures are retried and how errors are worded. serve_in_turn
 * installs a handler that returns scripted replies by call count. ChatFake wraps one server and
 * calls the client with fixed system and user texts and the Custom flavor. Tests that need a fresh
 * server for each case build their own FakeHttpServer and counter instead.
 */
#include "core/provider/chat.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <vector>

#include "support/fake_http_server.hpp"
#include "support/ports.hpp"

namespace velk::core {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpServer;

// A good reply whose message content is itself a JSON answer, so both layers are decoded: the body
// and the answer inside it.
const std::string k_reply =
    R"({"choices":[{"message":{"role":"assistant","content":"{\"answer_type\":\"info\",)"
    R"(\"risk\":\"high\",\"summary\":\"ok\"}"}}]})";

struct Reply {
    int status;
    std::string body;
};

// Every lookup, the timeout variable included, comes back empty.
EnvLookup no_env() {
    return [](std::string_view) { return std::optional<std::string>(); };
}

// Makes `fake` a chat-completions endpoint that gives its replies in turn, the last one for ever
// after, counting the calls.
void serve_in_turn(FakeHttpServer& fake, std::atomic<size_t>& calls, std::vector<Reply> replies) {
    // replies is captured by copy and calls by reference, so the counter must outlive the server.
    fake.post("/v1/chat/completions", [&calls, replies](const test::RecordedRequest&) {
        // calls++ yields the old count, so the first call takes index 0; min holds the index at
        // the last reply, so with two replies the third call still gets the second.
        size_t index = std::min(calls++, replies.size() - 1);
        return test::FakeResponse::text(replies[index].status, replies[index].body,
                                        "application/json");
    });
    fake.start();
}

class ChatFake : public ::testing::Test {
protected:
    void serve(std::vector<Reply> replies) { serve_in_turn(m_fake, m_calls, std::move(replies)); }
    // Points at the fake's /v1/ path with no model, so the client's default model is used, plus an
    // optional key.
    ProviderEntry entry(std::optional<std::string> key = {}) const {
        return ProviderEntry{m_fake.url("/v1/"), std::nullopt, std::move(key)};
    }
    Result<AskResponse, ProviderError> ask(const ProviderEntry& chosen,
                                           const EnvLookup& env = no_env()) {
        return openai_chat(chosen, "SYS", "USER", ChatFlavor::Custom, env);
    }

    FakeHttpServer m_fake;
    std::atomic<size_t> m_calls{0};
};

// chat_completions_url trims trailing slashes, adds /chat/completions, keeps any query and
// fragment after the new path, and leaves an address already ending in /chat/completions as it is.
// ChatFlavor::Ollama also inserts /v1 unless the last path segment already looks like a version,
// as /v1 and /v2beta do, so /velk gets /v1.
TEST(ChatClient, CompletionsUrlTrimsSlashesAndGivesOllamaItsVersion) {
    struct Case {
        const char* endpoint;
        ChatFlavor flavor;
        const char* url;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8000/v1", ChatFlavor::Custom,
         "http://127.0.0.1:8000/v1/chat/completions"},
        {"http://127.0.0.1:8000/v1///", ChatFlavor::Custom,
         "http://127.0.0.1:8000/v1/chat/completions"},
        {"http://127.0.0.1:8000", ChatFlavor::Custom, "http://127.0.0.1:8000/chat/completions"},
        {"http://127.0.0.1:11434", ChatFlavor::Ollama,
         "http://127.0.0.1:11434/v1/chat/completions"},
        {"http://127.0.0.1:11434/", ChatFlavor::Ollama,
         "http://127.0.0.1:11434/v1/chat/completions"},
        {"http://127.0.0.1:11434/v1/", ChatFlavor::Ollama,
         "http://127.0.0.1:11434/v1/chat/completions"},
        {"http://gw.local/ollama/v2beta", ChatFlavor::Ollama,
         "http://gw.local/ollama/v2beta/chat/completions"},
        {"http://gw.local/velk", ChatFlavor::Ollama, "http://gw.local/velk/v1/chat/completions"},
        // A deployment named with its API version in the query.
        {"https://r.example/openai/deployments/gpt4o?api-version=2024-06-01", ChatFlavor::Custom,
         "https://r.example/openai/deployments/gpt4o/chat/completions?api-version=2024-06-01"},
        {"https://r.example/d/x/?v=1#frag", ChatFlavor::Ollama,
         "https://r.example/d/x/v1/chat/completions?v=1#frag"},
        // The whole address already.
        {"http://h/v1/chat/completions", ChatFlavor::Custom, "http://h/v1/chat/completions"},
        {"http://h/chat/completions/?k=1", ChatFlavor::Ollama, "http://h/chat/completions?k=1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chat_completions_url(c.endpoint, c.flavor), c.url) << c.endpoint;
    }
}

// One scripted reply serves all three asks, since the last reply repeats. With no model the body
// names the client's default, and an entry's model replaces it. No key sends no Authorization
// header, while an empty key still sends one, read back trimmed.
TEST_F(ChatFake, SendsModelMessagesAndKeyAndParsesTheFirstChoice) {
    serve({{200, k_reply}});
    auto got = ask(entry("K3Y"));
    ASSERT_TRUE(got) << to_string(got.error());
    EXPECT_EQ(got->answer_type, "info");
    EXPECT_EQ(got->risk, RiskLevel::High);
    EXPECT_EQ(got->summary, "ok");

    ASSERT_TRUE(ask(ProviderEntry{m_fake.url("/v1"), "llama3", std::nullopt}));
    ASSERT_TRUE(ask(entry("")));
    auto seen = m_fake.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer K3Y");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].body, R"({"model":"gpt-3.5-turbo","messages":[{"role":"system",)"
                            R"("content":"SYS"},{"role":"user","content":"USER"}]})");
    EXPECT_EQ(seen[1].header("Authorization"), std::nullopt);
    EXPECT_NE(seen[1].body.find(R"("model":"llama3")"), std::string::npos);
    // An empty key still sends the header ("Bearer " as the server trims it).
    EXPECT_EQ(seen[2].header("Authorization"), "Bearer");
}

// Each case gets its own server and counter. 503, 429 and 400 are tried a second time, and the
// last reply decides the error; 404, 502, 504 and a 2xx that does not decode are sent once. The
// error keeps the status, its reason phrase and the final body.
TEST(ChatClient, RetriesOnlyWhatMayPass) {
    struct Case {
        std::vector<Reply> replies;
        size_t calls;
        std::string error;  // empty: success
    };
    const std::string rate = "HTTP 429 Too Many Requests: ";
    const Case cases[] = {
        {{{503, "busy"}, {200, k_reply}}, 2, ""},
        {{{429, "slow down 1"}, {429, "slow down 2"}},
         2,
         "request failed: " + rate + "slow down 2"},
        {{{404, "no such model"}}, 1, "request failed: HTTP 404 Not Found: no such model"},
        {{{400, "id 7500 refused"}, {400, "again"}},
         2,
         "request failed: HTTP 400 Bad Request: again"},
        {{{502, "gateway"}}, 1, "request failed: HTTP 502 Bad Gateway: gateway"},
        {{{504, "gateway"}}, 1, "request failed: HTTP 504 Gateway Timeout: gateway"},
        {{{200, "garbage"}}, 1, "invalid response: error decoding response body"},
        {{{200, R"({"choices":[{"message":{"role":"assistant","content":null}}]})"}},
         1,
         "invalid response: error decoding response body"},
        {{{200, R"j({"error":"Unexpected endpoint or method. (POST /chat/completions)"})j"}},
         1,
         "invalid response: provider error in a 2xx reply: Unexpected endpoint or method. "
         "(POST /chat/completions)"},
    };
    for (const Case& c : cases) {
        FakeHttpServer fake;
        std::atomic<size_t> calls{0};
        serve_in_turn(fake, calls, c.replies);
        auto got = openai_chat(ProviderEntry{fake.url("/v1"), std::nullopt, std::nullopt}, "S", "U",
                               ChatFlavor::Custom, no_env());
        EXPECT_EQ(calls.load(), c.calls) << c.replies[0].body;
        if (c.error.empty()) {
            EXPECT_TRUE(got) << to_string(got.error());
        } else {
            ASSERT_FALSE(got) << c.replies[0].body;
            EXPECT_EQ(to_string(got.error()), c.error);
        }
    }
}

// An empty choices list is not an error; the answer takes a fixed fallback summary.
TEST_F(ChatFake, EmptyChoicesSucceedWithTheFallbackAnswer) {
    serve({{200, R"({"choices":[]})"}});
    auto got = ask(entry());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->summary, "Respuesta del asistente");
}

// Text inside the think block is dropped before the answer is parsed, so the critical risk after
// it wins over the low risk inside. The second reply is a 200 carrying an error that quotes the
// key. The message keeps the key's start up to sk- but none of the rest.
TEST_F(ChatFake, ReasoningIsLeftOutAndAnErrorInTheReplyKeepsTheKeyMasked) {
    serve({{200, R"({"choices":[{"message":{"role":"assistant","content":"<think>{\"risk\":)"
                 R"(\"low\"}</think>{\"answer_type\":\"info\",\"risk\":\"critical\",)"
                 R"(\"summary\":\"ok\"}"}}]})"},
           {200, R"({"error":{"message":"key sk-abcdef123456 refused","code":401}})"}});
    auto answer = ask(entry("sk-abcdef123456"));
    ASSERT_TRUE(answer) << to_string(answer.error());
    EXPECT_EQ(answer->risk, RiskLevel::Critical);
    EXPECT_EQ(answer->summary, "ok");
    auto refused = ask(entry("sk-abcdef123456"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ProviderError::Kind::InvalidResponse);
    EXPECT_EQ(refused.error().text().find("abcdef123456"), std::string::npos)
        << refused.error().text();
    EXPECT_EQ(refused.error().text().rfind("provider error in a 2xx reply: key sk-", 0), 0u)
        << refused.error().text();
}

// The timeout variable is read before each attempt. The first read gives 0, so that attempt is
// never sent; the second gives +5, which is accepted. Two reads against one call at the server
// prove this, and the 404 is not retried.
TEST_F(ChatFake, TimeOutIsReadAtEveryAttempt) {
    serve({{404, "gone"}});
    // The first attempt gets no time at all and cannot be sent; the second one is answered.
    std::atomic<int> reads{0};
    auto env = [&reads](std::string_view name) -> std::optional<std::string> {
        if (name != k_provider_timeout_variable) {
            return std::nullopt;
        }
        return reads++ == 0 ? "0" : "+5";
    };
    auto got = ask(entry(), env);
    ASSERT_FALSE(got);
    EXPECT_EQ(to_string(got.error()), "request failed: HTTP 404 Not Found: gone");
    EXPECT_EQ(reads.load(), 2);
    EXPECT_EQ(m_calls.load(), 1u);
}

// refused_url points where connections are refused. Both attempts fail, the error names the full
// completions URL, and an elapsed time of at least 500 ms shows the client waits between them.
TEST(ChatClient, RefusedTwiceIsUnreachableAfterThePause) {
    std::string endpoint = test::refused_url() + "/v1";
    auto start = std::chrono::steady_clock::now();
    auto got = openai_chat(ProviderEntry{endpoint, std::nullopt, "k"}, "S", "U", ChatFlavor::Custom,
                           no_env());
    auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(got);
    EXPECT_EQ(to_string(got.error()), "provider unreachable: error sending request for url (" +
                                          endpoint + "/chat/completions): Connection refused");
    EXPECT_GE(elapsed, 500ms);
}

}  // namespace
}  // namespace velk::core
