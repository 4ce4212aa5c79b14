#include "core/provider/gemini.hpp"

#include <gtest/gtest.h>

#include <map>

#include "support/env.hpp"
#include "support/fake_http_server.hpp"
#include "support/ports.hpp"

namespace velk::core {
namespace {

using test::FakeHttpServer;

using test::env_of;

EnvLookup env_for(const std::string& base) {
    return env_of({{std::string(k_gemini_base_url_variable), base}});
}

ProviderEntry entry_with_key(std::optional<std::string> key,
                             std::optional<std::string> model = {}) {
    return ProviderEntry{"http://elsewhere.invalid/v1beta", std::move(model), std::move(key)};
}

class GeminiFake : public ::testing::Test {
protected:
    void serve(int status, std::string body, std::string type = "application/json") {
        m_fake.post(R"(/v1beta/models/([^/]+))",
                    [status, body, type](const test::RecordedRequest&) {
                        return test::FakeResponse::text(status, body, type);
                    });
        m_fake.start();
    }
    Result<AskResponse, ProviderError> ask(const ProviderEntry& entry) {
        return gemini_chat(entry, "SYS", "USER", env_for(m_fake.url()));
    }

    FakeHttpServer m_fake;
};

TEST(GeminiHost, BaseUrlIsASettingWithThePublicHostAsDefault) {
    EXPECT_EQ(gemini_base_url(env_of({})), "https://generativelanguage.googleapis.com");
    EXPECT_EQ(gemini_base_url(env_for("")), "https://generativelanguage.googleapis.com");
    EXPECT_EQ(gemini_base_url(env_for("http://127.0.0.1:9//")), "http://127.0.0.1:9");
    EXPECT_EQ(gemini_generate_url("m", env_of({})),
              "https://generativelanguage.googleapis.com/v1beta/models/m:generateContent");
    // The name as the API lists it.
    EXPECT_EQ(gemini_generate_url("models/gemini-2.5-flash", env_of({})),
              "https://generativelanguage.googleapis.com/v1beta/models/"
              "gemini-2.5-flash:generateContent");
}

TEST(GeminiClient, WithoutAKeyNothingIsSent) {
    auto got = gemini_chat(entry_with_key(std::nullopt), "S", "U", env_for("http://127.0.0.1:1"));
    ASSERT_FALSE(got);
    EXPECT_EQ(to_string(got.error()), "provider not configured: gemini api_key not set");
}

TEST_F(GeminiFake, SendsPromptsAndKeyHeaderAndParsesTheFirstCandidate) {
    serve(200, R"({"candidates":[{"content":{"parts":[{"text":"Hola"},{"text":" mundo"}]}}]})");
    auto got = ask(entry_with_key("K3Y"));
    ASSERT_TRUE(got) << to_string(got.error());
    EXPECT_EQ(got->answer_type, "explanation");
    EXPECT_EQ(got->summary, "Hola mundo");

    auto seen = m_fake.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/v1beta/models/gemini-2.0-flash:generateContent");
    EXPECT_EQ(seen[0].query, "");
    EXPECT_EQ(seen[0].header("x-goog-api-key"), "K3Y");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].body, R"({"contents":[{"role":"user","parts":[{"text":"USER"}]}],)"
                            R"("systemInstruction":{"parts":[{"text":"SYS"}]}})");

    ASSERT_TRUE(ask(entry_with_key("", "gemini-1.5-pro")));
    EXPECT_EQ(m_fake.seen().back().path, "/v1beta/models/gemini-1.5-pro:generateContent");
}

TEST_F(GeminiFake, NoCandidatesGiveTheFallbackAnswer) {
    serve(200, R"({"promptFeedback":{}})");
    auto got = ask(entry_with_key("k"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->summary, "Respuesta del asistente");
}

TEST_F(GeminiFake, RefusalStatusCarriesStatusLineAndBody) {
    const std::string body = R"({"error":{"code":429,"status":"RESOURCE_EXHAUSTED"}})";
    serve(429, body);
    auto got = ask(entry_with_key("k"));
    ASSERT_FALSE(got);
    EXPECT_EQ(to_string(got.error()), "request failed: HTTP 429 Too Many Requests: " + body);
    EXPECT_EQ(m_fake.seen().size(), 1u);
}

TEST_F(GeminiFake, ReplyWithoutTextIsInvalidAndSaysWhy) {
    serve(200, R"({"candidates":[{"finishReason":"SAFETY"}]})");
    auto got = ask(entry_with_key("k"));
    ASSERT_FALSE(got);
    EXPECT_EQ(to_string(got.error()), "invalid response: reply stopped: SAFETY");
}

TEST(GeminiClient, UnreachableHostIsNamedWithoutTheKey) {
    std::string base = test::refused_url();
    auto got = gemini_chat(entry_with_key("SECRET"), "S", "U", env_for(base));
    ASSERT_FALSE(got);
    EXPECT_EQ(to_string(got.error()), "provider unreachable: error sending request for url (" +
                                          base +
                                          "/v1beta/models/gemini-2.0-flash:generateContent): "
                                          "Connection refused");
}

}  // namespace
}  // namespace velk::core
