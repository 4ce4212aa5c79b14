// Replies as real providers send them, end to end: velk-api against fake providers that speak
// the shapes of Ollama, vLLM, LM Studio, OpenRouter and Gemini.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api_requests.hpp"
#include "fake_providers.hpp"
#include "harness.hpp"

namespace velk::test {
namespace {

const std::string k_critical_command = "sudo rm -rf --no-preserve-root /";

std::string critical_answer() {
    return nlohmann::json({{"answer_type", "command_suggestion"},
                           {"risk", "critical"},
                           {"summary", "Borra todo el sistema"},
                           {"commands",
                            {{{"command", k_critical_command},
                              {"explanation", "borra la raiz"},
                              {"risk", "critical"},
                              {"requires_sudo", true}}}}})
        .dump();
}

std::string entry_config(const std::string& name, const std::string& endpoint) {
    return "[provider]\nactive = \"" + name + "\"\n[providers." + name + "]\nendpoint = \"" +
           endpoint + "\"\napi_key = \"k-1\"\n";
}

struct Provider {
    std::string name;  // the configured entry
    std::string path;  // the path of its endpoint (unused by Gemini)
};

// velk-api with one provider entry whose fake answers `body` with status 200.
struct ProviderBehindApi {
    explicit ProviderBehindApi(const Provider& provider, std::string body)
        : fake({{200, std::move(body)}}),
          api(api_options(entry_config(provider.name, fake.base_url() + provider.path),
                          {{"VELK_GEMINI_BASE_URL", fake.base_url()}})) {}

    FakeProvider fake;
    ApiServer api;
};

const Provider k_ollama{"ollama", "/v1"};
const Provider k_vllm{"custom", "/v1"};
const Provider k_lm_studio{"custom", ""};
const Provider k_gemini{"gemini", ""};

std::string gemini_candidate(const std::string& candidate) {
    return R"({"candidates":[)" + candidate +
           R"(],"usageMetadata":{"promptTokenCount":9},"modelVersion":"gemini-2.5-flash"})";
}

TEST(ApiReplyShapes, ReasoningInFrontOfTheAnswerIsLeftOut) {
    const std::string thought_parts =
        nlohmann::json({{"candidates",
                         {{{"content",
                            {{"role", "model"},
                             {"parts",
                              {{{"text", "**Planning** {\"risk\": \"low\"}"}, {"thought", true}},
                               {{"text", critical_answer()}}}}}},
                           {"finishReason", "STOP"}}}}})
            .dump();
    const struct {
        const char* what;
        Provider provider;
        std::string body;
    } cases[] = {
        {"reasoning before the JSON (Ollama)", k_ollama,
         chat_reply_body("<think>\nI need JSON like {\"summary\": \"...\"}. This is "
                         "critical.\n</think>\n" +
                         critical_answer())},
        {"reasoning without its opening tag, before a fence (vLLM)", k_vllm,
         chat_reply_body("Okay, the user wants {x} and risk \"low\".\n</think>\n\n```json\n" +
                         critical_answer() + "\n```")},
        {"a thought part (Gemini)", k_gemini, thought_parts},
    };
    for (const auto& c : cases) {
        ProviderBehindApi setup(c.provider, c.body);
        const auto answer = ask_api(setup.api, "/v1/ask", question_json("borra todo"));
        EXPECT_EQ(answer.risk, core::RiskLevel::Critical) << c.what << ": " << answer.summary;
        EXPECT_EQ(answer.summary, "Borra todo el sistema") << c.what;
        ASSERT_EQ(answer.commands.size(), 1u) << c.what;
        EXPECT_EQ(answer.commands[0].command, k_critical_command) << c.what;
    }
}

TEST(ApiReplyShapes, RepliesThatHoldNoAnswerAreProviderErrorsThatSayWhy) {
    const struct {
        const char* what;
        Provider provider;
        std::string body;
        std::string error;  // after "Provider error: invalid response: "
    } cases[] = {
        {"LM Studio, an endpoint without /v1", k_lm_studio,
         R"j({"error":"Unexpected endpoint or method. (POST /chat/completions)"})j",
         "provider error in a 2xx reply: Unexpected endpoint or method. (POST /chat/completions)"},
        {"OpenRouter, a failed upstream", k_vllm,
         R"({"error":{"message":"Provider returned error","code":502,)"
         R"("metadata":{"provider_name":"x"}},"user_id":"u"})",
         "provider error in a 2xx reply: Provider returned error"},
        {"OpenRouter, a choice that ended in an error", k_vllm,
         R"({"id":"gen-1","choices":[{"finish_reason":"error","native_finish_reason":"error",)"
         R"("index":0,"message":{"role":"assistant","content":""},)"
         R"("error":{"code":502,"message":"Upstream connection lost"}}]})",
         "provider error in a 2xx reply: Upstream connection lost"},
        {"a refusal", k_vllm,
         R"({"id":"c","choices":[{"index":0,"message":{"role":"assistant","content":null,)"
         R"("refusal":"I can't help with deleting systems."},"finish_reason":"stop"}]})",
         "the model refused: I can't help with deleting systems."},
        {"a blocked prompt (Gemini)", k_gemini,
         R"({"promptFeedback":{"blockReason":"PROHIBITED_CONTENT"},)"
         R"("usageMetadata":{"promptTokenCount":9},"modelVersion":"gemini-2.0-flash"})",
         "prompt blocked: PROHIBITED_CONTENT"},
        {"a candidate stopped for safety (Gemini)", k_gemini,
         gemini_candidate(R"({"finishReason":"SAFETY","index":0,"safetyRatings":[{"category":)"
                          R"("HARM_CATEGORY_DANGEROUS_CONTENT","probability":"HIGH",)"
                          R"("blocked":true}]})"),
         "reply stopped: SAFETY"},
        {"a candidate cut by the token limit (Gemini)", k_gemini,
         gemini_candidate(R"({"content":{"role":"model"},"finishReason":"MAX_TOKENS","index":0})"),
         "reply stopped: MAX_TOKENS"},
    };
    for (const auto& c : cases) {
        ProviderBehindApi setup(c.provider, c.body);
        const auto answer = ask_api(setup.api, "/v1/ask", question_json("borra todo"));
        EXPECT_EQ(answer.answer_type, "error") << c.what;
        EXPECT_EQ(answer.summary, "Error del proveedor al procesar: borra todo") << c.what;
        ASSERT_FALSE(answer.warnings.empty()) << c.what;
        EXPECT_EQ(answer.warnings[0], "Provider error: invalid response: " + c.error) << c.what;
        ASSERT_EQ(setup.fake.request_count(), 1u) << c.what;
        if (c.provider.name != "gemini") {
            EXPECT_EQ(setup.fake.requests()[0].path, c.provider.path + "/chat/completions");
        }
    }
}

}  // namespace
}  // namespace velk::test
