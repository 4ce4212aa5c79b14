// POST /v1/provider/test against fake providers.

#include <gtest/gtest.h>

#include "api_requests.hpp"
#include "fake_providers.hpp"
#include "harness.hpp"

namespace velk::test {
namespace {

using namespace std::chrono_literals;

std::string test_provider(const ApiServer& api, const std::string& body) {
    auto reply = api_client(api).post("/v1/provider/test", body, "application/json");
    EXPECT_TRUE(reply) << (reply ? "" : reply.error());
    if (!reply) {
        return {};
    }
    EXPECT_EQ(reply->status, 200);
    return reply->body;
}

TEST(ApiProviderTestRoute, ProbesTheEntryAndReportsItAsWritten) {
    FakeProvider healthy;
    FakeProvider failing({{500, "down"}});
    ApiServer api(
        api_options("[provider]\nactive = \"ollama\"\n[providers.ollama]\n"
                    "endpoint = \"" +
                        healthy.base_url() +
                        "/\"\n"
                        "[providers.custom]\nendpoint = \"" +
                        failing.base_url() + "/v1\"\n",
                    {{"VELK_REQUIRE_AUTH", "true"}}));
    EXPECT_EQ(test_provider(api, "{}"),
              "{\"provider\":\"ollama\",\"endpoint\":\"" + healthy.base_url() +
                  "/\",\"status\":\"reachable\",\"message\":\"Provider is healthy and "
                  "responding\"}");
    EXPECT_EQ(healthy.requests().at(0).path, "/api/tags");
    EXPECT_EQ(healthy.requests().at(0).method, "GET");

    EXPECT_EQ(test_provider(api, "{\"provider\":\"custom\"}"),
              "{\"provider\":\"custom\",\"endpoint\":\"" + failing.base_url() +
                  "/v1\",\"status\":\"unhealthy\",\"message\":\"Provider responded but may not "
                  "be healthy\"}");
    EXPECT_EQ(failing.requests().at(0).path, "/v1/health");
}

TEST(ApiProviderTestRoute, OllamaIsProbedAtItsOwnApiWithOrWithoutTheVersion) {
    FakeOllama ollama(chat_reply_body(model_answer_json("Modelos", "ollama list")));
    for (const std::string path : {"", "/", "/v1", "/v1/"}) {
        const std::string endpoint = ollama.base_url() + path;
        ApiServer api(
            api_options("[provider]\nactive = \"ollama\"\n[providers.ollama]\n"
                        "endpoint = \"" +
                        endpoint + "\"\n"));
        EXPECT_EQ(test_provider(api, "{}"),
                  "{\"provider\":\"ollama\",\"endpoint\":\"" + endpoint +
                      "\",\"status\":\"reachable\",\"message\":\"Provider is healthy and "
                      "responding\"}");
        EXPECT_EQ(ollama.requests().back().path, "/api/tags");
        // The question goes to the same server through the same endpoint.
        EXPECT_EQ(ask_api(api, "/v1/ask", question_json("modelos")).summary, "Modelos") << path;
        EXPECT_EQ(ollama.requests().back().path, "/v1/chat/completions");
    }
}

TEST(ApiProviderTestRoute, UnreachableAndUnknownProviders) {
    const std::string nowhere = refused_url();
    ApiServer api(
        api_options("[provider]\nactive = \"x\"\n[providers.velk-cloud]\n"
                    "endpoint = \"" +
                        nowhere + "\"\n",
                    {}));
    const std::string cloud = test_provider(api, "{\"provider\":\"velk-cloud\"}");
    EXPECT_NE(cloud.find("\"status\":\"unreachable\",\"message\":\"Error: provider unreachable: "),
              std::string::npos)
        << cloud;
    EXPECT_EQ(test_provider(api, "{\"provider\":\"custom\"}"),
              "{\"provider\":\"custom\",\"endpoint\":\"not configured\",\"status\":\"error\","
              "\"message\":\"Provider 'custom' not configured\"}");
    EXPECT_EQ(test_provider(api, "{\"provider\":\"Ollama\"}"),
              "{\"provider\":\"Ollama\",\"endpoint\":\"unknown\",\"status\":\"error\","
              "\"message\":\"Unknown provider\"}");
}

TEST(ApiProviderTestRoute, GeminiProbeGoesToTheGeminiHost) {
    FakeProvider gemini({{400, "{\"error\":\"API key not valid\"}"}});
    ApiServer api(api_options(std::nullopt, {{"VELK_GEMINI_BASE_URL", gemini.base_url()}}));
    EXPECT_EQ(test_provider(api, "[]"),
              "{\"provider\":\"gemini\",\"endpoint\":\"https://generativelanguage.googleapis.com/"
              "v1beta\",\"status\":\"unhealthy\",\"message\":\"Provider responded but may not be "
              "healthy\"}");
    EXPECT_EQ(gemini.requests().at(0).path, "/v1beta/models");
}

TEST(ApiProviderTestRoute, SilentProviderIsUnreachableAfterTenSeconds) {
    RawTcpFake silent(RawBehaviour::NeverAnswer);
    ApiServer api(
        api_options("[provider]\nactive = \"custom\"\n[providers.custom]\n"
                    "endpoint = \"" +
                        silent.base_url() + "\"\n",
                    {}));
    const auto started = std::chrono::steady_clock::now();
    const std::string answer = test_provider(api, "{}");
    EXPECT_GE(std::chrono::steady_clock::now() - started, 9s);
    EXPECT_NE(answer.find("\"status\":\"unreachable\""), std::string::npos) << answer;
}

}  // namespace
}  // namespace velk::test
