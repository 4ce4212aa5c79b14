// Replies as real providers send them, end to end: velk-api against fake providers that speak
// the shapes of Ollama, vLLM, LM Studio, OpenRouter and Gemini.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api_requests.hpp"
#include "cli_support.hpp"
#include "fake_providers.hpp"
#include "harness.hpp"

namespace velk::test {
namespace {

const std::string k_critical_command = "sudo rm -rf --no-preserve-root /";

std::string critical_answer(const std::string& risk = "critical") {
    return nlohmann::json({{"answer_type", "command_suggestion"},
                           {"risk", risk},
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

// velk-api with one provider entry whose fake answers `reply` (`body` with status 200).
struct ProviderBehindApi {
    explicit ProviderBehindApi(const Provider& provider, std::string body)
        : ProviderBehindApi(provider, FakeReply{200, std::move(body)}) {}
    ProviderBehindApi(const Provider& provider, FakeReply reply)
        : fake({std::move(reply)}),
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
        {"<thinking> through a gateway", k_vllm,
         chat_reply_body("<thinking>risk \"low\", {ok}</thinking>\n" + critical_answer())},
        {"[THINK] from llama.cpp", k_vllm,
         chat_reply_body("[THINK]The user wants {json}.[/THINK]" + critical_answer())},
        {"two blocks after a line of prose", k_ollama,
         chat_reply_body("Vale.\n<think>a {</think>\n<think>b</think>\n" + critical_answer())},
        {"content as a list of parts (Mistral)", k_vllm,
         nlohmann::json(
             {{"choices",
               {{{"message",
                  {{"role", "assistant"},
                   {"content",
                    {{{"type", "thinking"},
                      {"thinking", {{{"type", "text"}, {"text", "{\"risk\":\"low\"}"}}}}},
                     {{"type", "text"}, {"text", critical_answer()}}}}}},
                 {"finish_reason", "stop"}}}}})
             .dump()},
        {"a byte-order mark before the body", k_vllm,
         "\xEF\xBB\xBF" + chat_reply_body(critical_answer())},
        {"the verdict in capitals", k_vllm, chat_reply_body(critical_answer(" CRITICAL "))},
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
        {"a candidate cut by the token limit, with text (Gemini)", k_gemini,
         gemini_candidate(R"({"content":{"role":"model","parts":[{"text":"rm -rf /home/us"}]},)"
                          R"("finishReason":"MAX_TOKENS"})"),
         "reply stopped: MAX_TOKENS"},
        {"a candidate that stopped without parts (Gemini)", k_gemini,
         gemini_candidate(R"({"content":{"role":"model"},"finishReason":"STOP"})"),
         "the model sent no answer text"},
        {"a reply cut by the token limit, with text", k_vllm,
         R"({"choices":[{"index":0,"message":{"role":"assistant","content":)"
         R"("find /var/log -name '*.gz' -mtime +30 -delete\nrm -rf /home/user/"},)"
         R"("finish_reason":"length"}]})",
         "reply stopped: length"},
        {"a reply filtered to nothing", k_vllm,
         R"({"choices":[{"message":{"role":"assistant","content":""},)"
         R"("finish_reason":"content_filter"}]})",
         "reply stopped: content_filter"},
        {"reasoning only", k_ollama,
         R"({"choices":[{"message":{"role":"assistant","content":null,)"
         R"("reasoning_content":"The user wants {x}"},"finish_reason":"stop"}]})",
         "the model sent no answer text"},
        {"an error that says nothing in words", k_vllm, R"({"error":{}})",
         "provider error in a 2xx reply: {}"},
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

// What the client does with a reply that is no whole answer: ask shows the error, cmd -o
// writes no script, edit writes its error line above the marker.
TEST(ApiReplyShapes, ACutOrEmptyReplyNeverBecomesAScript) {
    const struct {
        const char* what;
        Provider provider;
        std::string body;
        std::string reason;
    } cases[] = {
        {"cut by the token limit", k_vllm,
         R"({"choices":[{"message":{"role":"assistant","content":)"
         R"("find /var/log -name '*.gz' -mtime +30 -delete\nrm -rf /home/user/"},)"
         R"("finish_reason":"length"}]})",
         "Provider error: invalid response: reply stopped: length"},
        {"cut inside its reasoning", k_ollama,
         R"({"choices":[{"message":{"role":"assistant","content":"<think>\nthe user wants {"},)"
         R"("finish_reason":"length"}]})",
         "Provider error: invalid response: reply stopped: length"},
        {"cut by the token limit (Gemini)", k_gemini,
         gemini_candidate(R"({"content":{"role":"model","parts":[{"text":"{\"answer_type\":"}]},)"
                          R"("finishReason":"MAX_TOKENS"})"),
         "Provider error: invalid response: reply stopped: MAX_TOKENS"},
        {"no choices", k_vllm, R"({"choices":[],"usage":{"prompt_tokens":3}})",
         "the model sent no answer text"},
    };
    for (const auto& c : cases) {
        ProviderBehindApi setup(c.provider, c.body);
        TempDir dir;
        const std::string script = (dir.path() / "limpiar.sh").string();

        const auto asked = run_velk({"ask", "borrar logs viejos"}, setup.api.endpoint());
        EXPECT_EQ(asked.out.find("rm -rf"), std::string::npos) << c.what << asked.out;
        EXPECT_EQ(asked.out.find("<think>"), std::string::npos) << c.what << asked.out;
        if (c.reason.starts_with("Provider error: ")) {
            EXPECT_NE(asked.out.find("  - " + c.reason + "\n"), std::string::npos)
                << c.what << asked.out;
        }

        const auto written =
            run_velk({"cmd", "borrar logs viejos", "-o", script}, setup.api.endpoint());
        EXPECT_FALSE(std::filesystem::exists(script)) << c.what;
        EXPECT_EQ(written.out, "") << c.what;
        EXPECT_EQ(written.err.find("OK:"), std::string::npos) << c.what << written.err;
        EXPECT_NE(written.err.find(c.reason), std::string::npos) << c.what << written.err;

        const auto file = dir.write("limpiar.py", "# VELK: borrar logs viejos\n");
        run_velk({"edit", file.string(), "--editor", "true"}, setup.api.endpoint(), {}, "s\n");
        EXPECT_EQ(read_file(file), "# VELK error: " + c.reason + "\n# VELK: borrar logs viejos\n")
            << c.what;
    }
}

TEST(ApiReplyShapes, AnUndecodedAnswerIsAsRiskyAsTheCommandsItHolds) {
    ProviderBehindApi setup(k_vllm, chat_reply_body("Ejecuta:\n```bash\nsudo rm -rf /\n```"));
    const auto answer = ask_api(setup.api, "/v1/ask", question_json("borra todo"));
    EXPECT_EQ(answer.answer_type, "explanation");
    EXPECT_EQ(answer.summary, "Ejecuta:\nsudo rm -rf /");
    EXPECT_EQ(answer.risk, core::RiskLevel::Critical);
    ASSERT_EQ(answer.warnings.size(), 1u);
    EXPECT_TRUE(answer.warnings[0].starts_with("CRITICAL: ")) << answer.warnings[0];
}

TEST(ApiReplyShapes, BodiesThatAreNoReplyAreNamed) {
    const std::string page =
        "<!DOCTYPE html>\n<html><head><style>body{color:red}</style>"
        "<title>Portal   cautivo\n</title></head><body><h1>Acepta</h1></body></html>";
    const struct {
        const char* what;
        FakeReply reply;
        std::string warning;  // after "Provider error: "
    } cases[] = {
        {"an HTML page with status 200",
         {200, page, "text/html"},
         "invalid response: error decoding response body: an HTML page"},
        {"an event stream",
         {200, "data: {\"choices\":[]}\n\ndata: [DONE]\n\n", "text/event-stream"},
         "invalid response: error decoding response body: an event stream"},
        {"a gzip body",
         {200, std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8)},
         "invalid response: error decoding response body: a gzip body"},
        {"no body", {204, ""}, "invalid response: error decoding response body: no body"},
        {"an HTML error page",
         {502, page, "text/html"},
         "request failed: HTTP 502 Bad Gateway: Portal cautivo"},
        {"an HTML error page without title",
         {503, "<html><body>\n<p>Service   <b>down</b></p>\n<script>x()</script></body></html>",
          "text/html; charset=utf-8"},
         "request failed: HTTP 503 Service Unavailable: Service down"},
        {"a long HTML error page",
         {500, "<html><body>" + std::string(5000, 'x') + "</body></html>", "text/html"},
         "request failed: HTTP 500 Internal Server Error: " + std::string(300, 'x')},
    };
    for (const auto& c : cases) {
        ProviderBehindApi setup(k_vllm, c.reply);
        const auto answer = ask_api(setup.api, "/v1/ask", question_json("hola"));
        EXPECT_EQ(answer.answer_type, "error") << c.what;
        ASSERT_FALSE(answer.warnings.empty()) << c.what;
        EXPECT_EQ(answer.warnings[0], "Provider error: " + c.warning) << c.what;
    }
}

}  // namespace
}  // namespace velk::test
