// The ask pipeline end to end: velk-api against fake Gemini and chat-completions providers.

#include <gtest/gtest.h>

#include <chrono>

#include "api_requests.hpp"
#include "fake_providers.hpp"
#include "harness.hpp"

namespace velk::test {
namespace {

using namespace std::chrono_literals;

std::string gemini_config(const std::string& key_line) {
    return "[provider]\nactive = \"gemini\"\n[providers.gemini]\nendpoint = \"http://ignored\"\n" +
           key_line;
}

std::string chat_config(const std::string& name, const std::string& endpoint,
                        const std::string& extra = "") {
    return "[provider]\nactive = \"" + name + "\"\n[providers." + name + "]\nendpoint = \"" +
           endpoint + "\"\n" + extra;
}

TEST(ApiAskGemini, AnswersFromTheFirstCandidate) {
    FakeProvider gemini({{200, gemini_reply_body({model_answer_json("Puertos", "ss -tulnp")})}});
    ApiServer api(api_options(gemini_config("api_key = \"k-123\"\n"),
                              {{"VELK_GEMINI_BASE_URL", gemini.base_url()}}));
    const auto answer = ask_api(api, "/v1/ask", question_json("puertos"));
    EXPECT_EQ(answer.summary, "Puertos");
    ASSERT_EQ(answer.commands.size(), 1u);
    EXPECT_EQ(answer.commands[0].command, "ss -tulnp");

    const auto requests = gemini.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/v1beta/models/gemini-2.0-flash:generateContent");
    EXPECT_EQ(requests[0].body.rfind(
                  "{\"contents\":[{\"role\":\"user\",\"parts\":[{\"text\":\"[Contexto]: \\n[Modo]: "
                  "safe\\n[Pregunta]: "
                  "puertos\"}]}],\"systemInstruction\":{\"parts\":[{\"text\":\"Eres VELK",
                  0),
              0u)
        << requests[0].body;
}

TEST(ApiAskGemini, PlainTextRepliesBecomeExplanations) {
    FakeProvider gemini({{200, gemini_reply_body({"Hola", " mundo"})}});
    ApiServer api(api_options(gemini_config("api_key = \"k\"\nmodel = \"m-1\"\n"),
                              {{"VELK_GEMINI_BASE_URL", gemini.base_url()}}));
    const auto answer = ask_api(api, "/v1/ask", question_json("hola"));
    EXPECT_EQ(answer.answer_type, "explanation");
    EXPECT_EQ(answer.summary, "Hola mundo");
    EXPECT_EQ(gemini.requests().at(0).path, "/v1beta/models/m-1:generateContent");
}

TEST(ApiAskGemini, FailuresAreAnswersAndWarningsWithoutTheKey) {
    const std::string error_body = "{\"error\":{\"code\":429,\"message\":\"slow down\"}}";
    FakeProvider gemini({{429, error_body}});
    ApiServer api(api_options(gemini_config("api_key = \"very-secret-key\"\n"),
                              {{"VELK_GEMINI_BASE_URL", gemini.base_url()}, {"VELK_LOG", "warn"}}));
    const auto answer = ask_api(api, "/v1/explain", question_json("ls"));
    EXPECT_EQ(answer.answer_type, "error");
    EXPECT_EQ(answer.summary.rfind("Error del proveedor al procesar: Explica este comando", 0), 0u);
    EXPECT_TRUE(answer.summary.ends_with(": ls"));
    ASSERT_EQ(answer.warnings.size(), 2u);
    EXPECT_EQ(answer.warnings[0],
              "Provider error: request failed: HTTP 429 Too Many Requests: " + error_body);
    ASSERT_TRUE(wait_for_output(api, "Gemini error: request failed: HTTP 429"));
    const std::string log = api.process().out();
    EXPECT_NE(log.find(" WARN velk_api: Gemini error: request failed: HTTP 429 Too Many Requests"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("very-secret-key"), std::string::npos);
    for (const auto& warning : answer.warnings) {
        EXPECT_EQ(warning.find("very-secret-key"), std::string::npos);
    }
}

TEST(ApiAskGemini, UnreachableHostIsNamedWithoutTheKey) {
    const std::string nowhere = refused_url();
    ApiServer api(api_options(gemini_config("api_key = \"very-secret-key\"\n"),
                              {{"VELK_GEMINI_BASE_URL", nowhere}, {"VELK_LOG", "warn"}}));
    const auto answer = ask_api(api, "/v1/ask", question_json("hola"));
    EXPECT_EQ(answer.warnings.at(0),
              "Provider error: provider unreachable: error sending request for url (" + nowhere +
                  "/v1beta/models/gemini-2.0-flash:generateContent): Connection refused");
    ASSERT_TRUE(wait_for_output(api, "Gemini error: provider unreachable: "));
    EXPECT_EQ(api.process().out().find("very-secret-key"), std::string::npos);
}

TEST(ApiAskGemini, NoKeyMeansNotConfiguredWithoutTraffic) {
    FakeProvider gemini;
    ApiServer api(api_options(std::nullopt, {{"VELK_GEMINI_BASE_URL", gemini.base_url()}}));
    const auto answer = ask_api(api, "/v1/ask", question_json("hola"));
    EXPECT_EQ(answer.warnings.at(0),
              "Provider error: provider not configured: gemini api_key not set");
    EXPECT_EQ(gemini.request_count(), 0u);
}

TEST(ApiAskChat, SendsBothPromptsAndTheKey) {
    FakeProvider chat({{200, chat_reply_body(model_answer_json("Disco", "df -h"))}});
    ApiServer api(
        api_options(chat_config("custom", chat.base_url() + "/v1//", "api_key = \"sk-1\"\n")));
    core::AskRequest request;
    request.message =
        "Responde SOLO con codigo/script ejecutable, sin explicaciones, sin "
        "markdown, sin comentarios extra. Solo el codigo limpio.\nSolicitud: disco";
    const auto answer = ask_api(api, "/v1/ask", core::serialize_ask_request(request));
    EXPECT_EQ(answer.summary, "Disco");
    const auto requests = chat.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/v1/chat/completions");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-1");
    EXPECT_EQ(requests[0].body,
              "{\"model\":\"gpt-3.5-turbo\",\"messages\":[{\"role\":\"system\",\"content\":\"Eres "
              "VELK, un asistente de terminal. Responde SOLO con codigo ejecutable. Sin JSON, sin "
              "markdown, sin explicaciones, sin comentarios. Solo el script o comando "
              "limpio.\"},{\"role\":\"user\",\"content\":\"disco\"}]}");
}

TEST(ApiAskChat, RetriesOnlyWhatMayPass) {
    const struct {
        std::vector<FakeReply> script;
        std::size_t attempts;
        const char* outcome;  // the summary, or the start of the first warning
    } cases[] = {
        {{{503, "busy"}, {200, chat_reply_body(model_answer_json("ok", "true"))}}, 2, "ok"},
        {{{429, "first"}, {429, "second"}},
         2,
         "Provider error: request failed: HTTP 429 Too Many Requests: second"},
        {{{404, "no such model"}}, 1, "Provider error: request failed: HTTP 404 Not Found: no"},
        {{{502, "bad gateway"}}, 1, "Provider error: request failed: HTTP 502 Bad Gateway"},
        {{{200, "{\"choices\":[{\"message\":{\"role\":\"assistant\",\"content\":null}}]}"}},
         1,
         "Provider error: invalid response: error decoding response body"},
        {{{200, "{\"choices\":[]}"}}, 1, "Respuesta del asistente"},
    };
    for (const auto& c : cases) {
        FakeProvider chat(c.script);
        ApiServer api(api_options(chat_config("custom", chat.base_url()), {}));
        const auto answer = ask_api(api, "/v1/ask", question_json("q"));
        EXPECT_EQ(chat.request_count(), c.attempts) << c.outcome;
        const std::string& seen =
            answer.answer_type == "error" ? answer.warnings.at(0) : answer.summary;
        EXPECT_EQ(seen.rfind(c.outcome, 0), 0u) << seen;
        EXPECT_EQ(chat.requests().at(0).path, "/chat/completions");
        EXPECT_FALSE(chat.requests().at(0).has_header("Authorization"));
    }
}

TEST(ApiAskChat, UnreachableProvidersAreTriedTwice) {
    RawTcpFake closing(RawBehaviour::CloseAtOnce);
    RawTcpFake garbage(RawBehaviour::SendGarbage);
    for (const std::string& endpoint : {refused_url(), closing.base_url(), garbage.base_url()}) {
        ApiServer api(api_options(chat_config("ollama", endpoint), {{"VELK_LOG", "warn"}}));
        const auto started = std::chrono::steady_clock::now();
        const auto answer = ask_api(api, "/v1/ask", question_json("q"));
        EXPECT_GE(std::chrono::steady_clock::now() - started, 450ms) << endpoint;
        EXPECT_EQ(answer.answer_type, "error");
        EXPECT_EQ(answer.warnings.at(0).rfind("Provider error: provider unreachable: ", 0), 0u)
            << answer.warnings.at(0);
        EXPECT_TRUE(wait_for_output(api, "Ollama error: provider unreachable: ")) << endpoint;
    }
    EXPECT_EQ(closing.connection_count(), 2u);
    EXPECT_EQ(garbage.connection_count(), 2u);
}

TEST(ApiAskChat, EachAttemptHasTheProviderTimeOut) {
    // The provider would answer only long after both attempts have timed out: the answer comes
    // before it could, however slow the machine.
    constexpr auto provider_delay = 50s;
    FakeProvider slow({{200, chat_reply_body("late"), "application/json", provider_delay}});
    ApiServer api(
        api_options(chat_config("custom", slow.base_url()), {{"VELK_PROVIDER_TIMEOUT", "1"}}));
    const auto started = std::chrono::steady_clock::now();
    const auto answer = ask_api(api, "/v1/ask", question_json("q"));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 2400ms);
    EXPECT_LT(took, provider_delay);
    EXPECT_EQ(slow.request_count(), 2u);
    EXPECT_EQ(answer.warnings.at(0).rfind("Provider error: provider unreachable: ", 0), 0u);
}

TEST(ApiAskGate, OnlyTheStoredTokenPassesAndRefusalsCallNoProvider) {
    FakeProvider chat({{200, chat_reply_body(model_answer_json("ok", "true"))}});
    ApiServer api(api_options(chat_config("custom", chat.base_url()),
                              {{"VELK_REQUIRE_AUTH", "true"}},
                              "# VELK Credentials\n\n[auth]\ntoken = \"t0k\\\"en\"\n"));
    const struct {
        HeaderList headers;
        bool passes;
    } cases[] = {
        {{}, false},
        {{{"Authorization", "Bearer t0k\"en"}}, true},
        {{{"authorization", "Bearer t0k\"en"}}, true},
        {{{"Authorization", "bearer t0k\"en"}}, false},
        {{{"Authorization", "Bearer t0k\"e"}}, false},
        {{{"Authorization", "Bearer"}}, false},
    };
    std::size_t passed = 0;
    for (const auto& c : cases) {
        const auto answer = ask_api(api, "/v1/command", question_json("q"), c.headers);
        if (c.passes) {
            ++passed;
            EXPECT_EQ(answer.summary, "ok");
        } else {
            EXPECT_EQ(answer.summary, "Unauthorized. Use 'velk login --token' to authenticate.");
            EXPECT_EQ(answer.warnings, std::vector<std::string>{"Token invalido o ausente"});
        }
    }
    EXPECT_EQ(chat.request_count(), passed);
}

TEST(ApiAskBuiltin, AnswersWhenNoCallableProviderIsActive) {
    ApiServer api(api_options("[provider]\nactive = \"custom\"\n", {}));
    core::AskRequest request;
    request.message = "archivos ocultos";
    request.context = core::RequestContext{};
    request.context->shell = "powershell";
    const auto answer = ask_api(api, "/v1/ask", core::serialize_ask_request(request));
    EXPECT_EQ(answer.answer_type, "command_suggestion");
    EXPECT_EQ(answer.commands.at(0).command, "Get-ChildItem -Force");
    EXPECT_EQ(answer.summary, "Respuesta para: archivos ocultos");
}

}  // namespace
}  // namespace velk::test
