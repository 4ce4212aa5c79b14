#include "api/provider_test.hpp"

#include <gtest/gtest.h>

namespace velk::api {
namespace {

core::VelkConfig config_with(std::string active) {
    core::VelkConfig config;
    config.provider.active = std::move(active);
    return config;
}

TEST(ApiProviderTest, NamesChooseTheEntryOrAnswerAtOnce) {
    core::VelkConfig config = config_with("ollama");
    config.providers.custom = core::ProviderEntry{"http://c/v1/", std::nullopt, std::nullopt};

    const struct {
        std::optional<std::string> requested;
        core::ProviderKind kind;
        const char* endpoint;
    } probed[] = {
        {std::nullopt, core::ProviderKind::Ollama, "http://127.0.0.1:11434"},
        {"custom", core::ProviderKind::Custom, "http://c/v1/"},
        {"velk-cloud", core::ProviderKind::Cloud, "http://127.0.0.1:8080/v1"},
        {"gemini", core::ProviderKind::Gemini, "https://generativelanguage.googleapis.com/v1beta"},
    };
    for (const auto& c : probed) {
        const auto target = resolve_probe_target({c.requested}, config);
        ASSERT_TRUE(std::holds_alternative<ProbeTarget>(target)) << c.requested.value_or("-");
        const auto& chosen = std::get<ProbeTarget>(target);
        EXPECT_EQ(chosen.kind, c.kind);
        EXPECT_EQ(chosen.entry.endpoint, c.endpoint);
        EXPECT_EQ(chosen.name, c.requested.value_or("ollama"));
    }

    const struct {
        core::VelkConfig config;
        std::optional<std::string> requested;
        ProviderTestResponse answer;
    } answered[] = {
        {config_with("x"),
         "custom",
         {"custom", "not configured", "error", "Provider 'custom' not configured"}},
        {config_with("x"), "Ollama", {"Ollama", "unknown", "error", "Unknown provider"}},
        {config_with("x"), "", {"", "unknown", "error", "Unknown provider"}},
        {config_with(""), std::nullopt, {"", "unknown", "error", "Unknown provider"}},
    };
    for (const auto& c : answered) {
        const auto target = resolve_probe_target({c.requested}, c.config);
        ASSERT_TRUE(std::holds_alternative<ProviderTestResponse>(target));
        EXPECT_EQ(std::get<ProviderTestResponse>(target), c.answer);
    }
}

TEST(ApiProviderTest, OutcomesBecomeStatusWords) {
    const ProbeTarget target{
        "ollama", core::ProviderKind::Ollama, {"http://h:1/", std::nullopt, std::nullopt}};
    EXPECT_EQ(probe_answer(target, true),
              (ProviderTestResponse{"ollama", "http://h:1/", "reachable",
                                    "Provider is healthy and responding"}));
    EXPECT_EQ(probe_answer(target, false),
              (ProviderTestResponse{"ollama", "http://h:1/", "unhealthy",
                                    "Provider responded but may not be healthy"}));
    const Result<bool, core::ProviderError> failed =
        Unexpected(core::ProviderError::unreachable("error sending request for url (x)"));
    EXPECT_EQ(probe_answer(target, failed).status, "unreachable");
    EXPECT_EQ(probe_answer(target, failed).message,
              "Error: provider unreachable: error sending request for url (x)");
}

}  // namespace
}  // namespace velk::api
