#include "core/provider/probe.hpp"

#include <gtest/gtest.h>

#include "core/provider/gemini_host.hpp"
#include "support/fake_http_server.hpp"
#include "support/ports.hpp"

namespace velk::core {
namespace {

using test::FakeHttpServer;

EnvLookup gemini_at(std::string base) {
    return [base = std::move(base)](std::string_view name) -> std::optional<std::string> {
        return name == k_gemini_base_url_variable ? std::optional(base) : std::nullopt;
    };
}

ProviderEntry at(std::string endpoint, std::optional<std::string> key = {}) {
    return ProviderEntry{std::move(endpoint), std::nullopt, std::move(key)};
}

TEST(ProviderProbe, UrlByKind) {
    auto env = gemini_at("");
    const std::pair<const char*, const char*> ollama[] = {
        {"http://127.0.0.1:11434/", "http://127.0.0.1:11434/api/tags"},
        {"http://127.0.0.1:11434/v1", "http://127.0.0.1:11434/api/tags"},
        {"http://127.0.0.1:11434/v1//", "http://127.0.0.1:11434/api/tags"},
        {"http://gw.local/ollama/v2beta", "http://gw.local/ollama/api/tags"},
        {"http://gw.local/v1/ollama", "http://gw.local/v1/ollama/api/tags"},
        {"http://gw.local/velk", "http://gw.local/velk/api/tags"},
        {"http://gw.local/x?v=/v1", "http://gw.local/x/api/tags?v=/v1"},
        {"http://v1", "http://v1/api/tags"},
    };
    for (const auto& [endpoint, url] : ollama) {
        EXPECT_EQ(probe_url(ProviderKind::Ollama, at(endpoint), env), url) << endpoint;
    }
    EXPECT_EQ(probe_url(ProviderKind::Custom, at("http://h:8000/v1//"), env),
              "http://h:8000/v1/health");
    EXPECT_EQ(probe_url(ProviderKind::Cloud, at("http://127.0.0.1:8080/v1"), env),
              "http://127.0.0.1:8080/v1/health");
    EXPECT_EQ(probe_url(ProviderKind::Gemini, at("http://elsewhere/v1beta", "k"), env),
              "https://generativelanguage.googleapis.com/v1beta/models");
    // Beside the API, at the root, then the OpenAI-style model list; before the query.
    using Urls = std::vector<std::string>;
    EXPECT_EQ(
        probe_urls(ProviderKind::Custom, at("https://r.example/openai/d/x/?api-version=1"), env),
        (Urls{"https://r.example/openai/d/x/health?api-version=1", "https://r.example/health",
              "https://r.example/openai/d/x/models?api-version=1"}));
    EXPECT_EQ(probe_urls(ProviderKind::Cloud, at("http://h:8000/"), env),
              (Urls{"http://h:8000/health", "http://h:8000/models"}));
    EXPECT_EQ(probed_address(ProviderKind::Gemini, at("http://elsewhere/v1beta"),
                             gemini_at("http://127.0.0.1:9/")),
              "http://127.0.0.1:9/v1beta");
    EXPECT_EQ(probed_address(ProviderKind::Custom, at("http://h/v1/"), env), "http://h/v1/");
}

TEST(ProviderProbe, HealthyOnlyForSuccessStatuses) {
    FakeHttpServer fake;
    auto status_route = [](int status) {
        return [status](const test::RecordedRequest&) {
            return test::FakeResponse::text(status, "{}", "application/json");
        };
    };
    fake.get("/ok/health", status_route(204));
    fake.get("/missing/health", status_route(404));
    fake.get("/broken/api/tags", status_route(500));
    fake.get("/v1beta/models", status_route(200));
    fake.start();
    auto env = gemini_at(fake.url());

    auto ok = probe_provider(ProviderKind::Custom, at(fake.url("/ok/")), env);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(*ok);
    auto missing = probe_provider(ProviderKind::Cloud, at(fake.url("/missing")), env);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
    auto broken = probe_provider(ProviderKind::Ollama, at(fake.url("/broken")), env);
    ASSERT_TRUE(broken);
    EXPECT_FALSE(*broken);

    auto gemini = probe_provider(ProviderKind::Gemini, at("http://elsewhere", "K3Y"), env);
    ASSERT_TRUE(gemini);
    EXPECT_TRUE(*gemini);
    auto seen = fake.seen().back();
    EXPECT_EQ(seen.path, "/v1beta/models");
    EXPECT_EQ(seen.query, "");
    EXPECT_EQ(seen.header("x-goog-api-key"), "K3Y");
    EXPECT_EQ(fake.seen().front().header("x-goog-api-key"), std::nullopt);
}

// vLLM keeps its health check at the root, OpenAI-style services have none but list models.
TEST(ProviderProbe, AWorkingEndpointIsHealthyWhereverItAnswers) {
    for (const std::string answering : {"/health", "/v1/models"}) {
        FakeHttpServer fake;
        fake.get(answering, [](const test::RecordedRequest&) {
            return test::FakeResponse::text(200, "{}", "application/json");
        });
        fake.start();
        auto got = probe_provider(ProviderKind::Custom, at(fake.url("/v1")), gemini_at(""));
        ASSERT_TRUE(got) << answering;
        EXPECT_TRUE(*got) << answering;
        EXPECT_EQ(fake.seen().back().path, answering);
    }
}

TEST(ProviderProbe, NothingListeningIsUnreachableWithTheAddress) {
    std::string base = test::refused_url();
    auto got = probe_provider(ProviderKind::Ollama, at(base + "/"), gemini_at(base));
    ASSERT_FALSE(got);
    EXPECT_EQ(to_string(got.error()), "provider unreachable: error sending request for url (" +
                                          base + "/api/tags): Connection refused");

    auto gemini = probe_provider(ProviderKind::Gemini, at("", "SECRET"), gemini_at(base));
    ASSERT_FALSE(gemini);
    EXPECT_EQ(gemini.error().text(),
              "error sending request for url (" + base + "/v1beta/models): Connection refused");
}

}  // namespace
}  // namespace velk::core
