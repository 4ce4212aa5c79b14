#include "api/ask.hpp"

#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ostream_sink.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/prompts.hpp"
#include "platform/file_replace.hpp"
#include "support/config_home.hpp"

namespace velk::api {
namespace {

namespace fs = std::filesystem;

// A configuration folder of the test's own, an environment that points at it, recording
// fake providers and a logger that writes into a string.
class ApiAskPipeline : public ::testing::Test {
protected:
    ApiAskPipeline() {
        m_logger = std::make_shared<spdlog::logger>(
            "velk_api", std::make_shared<spdlog::sinks::ostream_sink_mt>(m_log));
        // Lines end in "\n" on every system, so the texts compare alike.
        m_logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
            "%l %v", spdlog::pattern_time_type::local, "\n"));
        m_clients.gemini = [this](const core::ProviderEntry& entry, std::string_view system,
                                  std::string_view user) {
            m_calls.push_back({"gemini", entry.endpoint, std::string(system), std::string(user)});
            return m_reply;
        };
        m_clients.chat = [this](const core::ProviderEntry& entry, std::string_view system,
                                std::string_view user, core::ChatFlavor flavor) {
            m_calls.push_back({flavor == core::ChatFlavor::Ollama ? "ollama" : "custom",
                               entry.endpoint, std::string(system), std::string(user)});
            return m_reply;
        };
    }
    void SetUp() override {
        if (!m_home.skip_reason().empty()) {
            GTEST_SKIP() << m_home.skip_reason();
        }
        fs::create_directories(m_home.velk_dir());
    }

    // Owner-only, as velk writes them: a token others may read is not trusted.
    void write_file(const std::string& name, const std::string& text) {
        ASSERT_TRUE(platform::write_file_atomically(m_home.velk_dir() / name, text, true));
    }

    EnvLookup env() const { return m_home.env(); }

    core::AskResponse ask(const core::AskRequest& request,
                          std::optional<std::string_view> authorization = std::nullopt) {
        return handle_ask(authorization, request, env(), m_clients, *m_logger);
    }

    static core::AskRequest question(std::string message) {
        core::AskRequest request;
        request.message = std::move(message);
        return request;
    }

    struct Call {
        std::string provider, endpoint, system, user;
    };

    test::ConfigHome m_home;
    std::ostringstream m_log;
    std::shared_ptr<spdlog::logger> m_logger;
    ProviderClients m_clients;
    std::vector<Call> m_calls;
    ProviderClients::Reply m_reply =
        core::AskResponse{"info", core::RiskLevel::High, "s", {}, {}, {}, {}};
};

TEST_F(ApiAskPipeline, DispatchesOnTheActiveProviderWithItsEntry) {
    const struct {
        const char* config;
        const char* provider;  // "" for the built-in answers
    } cases[] = {
        {"[provider]\nactive = \"custom\"\n[providers.custom]\nendpoint = \"http://c\"\n",
         "custom"},
        {"[provider]\nactive = \"ollama\"\n[providers.ollama]\nendpoint = \"http://o\"\n",
         "ollama"},
        {"[provider]\nactive = \"gemini\"\n[providers.gemini]\nendpoint = \"http://g\"\n",
         "gemini"},
        {"[provider]\nactive = \"custom\"\n", ""},
        {"[provider]\nactive = \"Gemini\"\n[providers.gemini]\nendpoint = \"http://g\"\n", ""},
        {"[provider]\n", ""},  // velk-cloud
        {"", ""},              // empty active name
    };
    for (const auto& c : cases) {
        write_file("config.toml", c.config);
        m_calls.clear();
        const auto answer = ask(question("ver disco"));
        if (std::string(c.provider).empty()) {
            EXPECT_TRUE(m_calls.empty()) << c.config;
            EXPECT_EQ(answer.summary, "Respuesta para: ver disco") << c.config;
        } else {
            ASSERT_EQ(m_calls.size(), 1u) << c.config;
            EXPECT_EQ(m_calls[0].provider, c.provider);
            EXPECT_EQ(answer, m_reply.value());
        }
    }
}

TEST_F(ApiAskPipeline, ProviderFailureIsAnAnswerAndAWarning) {
    // No configuration file: the built-in gemini entry, and the real client refuses without a key.
    m_clients = http_provider_clients(env());
    const auto answer = ask(question("ls"));
    EXPECT_EQ(answer.answer_type, "error");
    EXPECT_EQ(answer.risk, core::RiskLevel::Low);
    EXPECT_EQ(answer.summary, "Error del proveedor al procesar: ls");
    ASSERT_EQ(answer.warnings.size(), 2u);
    EXPECT_EQ(answer.warnings[0],
              "Provider error: provider not configured: gemini api_key not set");
    EXPECT_EQ(answer.warnings[1], "Verifica tu conexion y configuracion con: velk provider test");
    EXPECT_TRUE(answer.commands.empty());
    EXPECT_EQ(m_log.str(),
              "warning Gemini error: provider not configured: gemini api_key not set\n");
}

TEST_F(ApiAskPipeline, ChatFailureIsLoggedWithItsLabel) {
    write_file("config.toml",
               "[provider]\nactive = \"ollama\"\n[providers.ollama]\nendpoint = \"x\"\n");
    m_reply = Unexpected(core::ProviderError::unreachable("error sending request for url (x)"));
    const auto answer = ask(question("q"));
    EXPECT_EQ(answer.warnings.at(0),
              "Provider error: provider unreachable: error sending request for url (x)");
    EXPECT_EQ(m_log.str(),
              "warning Ollama error: provider unreachable: error sending request for url (x)\n");
}

TEST_F(ApiAskPipeline, PowerShellRowsOnlyForTheExactShellName) {
    for (const auto& [shell, command] : std::vector<std::pair<std::string, std::string>>{
             {"powershell", "Get-ChildItem -Force"},
             {"powershell7", "echo 'VELK: conecta un proveedor de IA para respuestas completas'"},
             {"PowerShell", "echo 'VELK: conecta un proveedor de IA para respuestas completas'"}}) {
        write_file("config.toml", "[provider]\nactive = \"none\"\n");
        auto request = question("archivos");
        request.context = core::RequestContext{};
        request.context->shell = shell;
        EXPECT_EQ(ask(request).commands.at(0).command, command) << shell;
    }
}

TEST_F(ApiAskPipeline, RoutesWrapTheMessageEverywhere) {
    write_file("config.toml", "[provider]\nactive = \"none\"\n");
    const auto answer = ask(question(wrap_message(AskRoute::Explain, "ver disco")));
    EXPECT_EQ(answer.summary, "Respuesta para: " + std::string(k_explain_template) + "ver disco");
    EXPECT_EQ(answer.commands.at(0).command, "df -h");
    EXPECT_EQ(wrap_message(AskRoute::Command, "x"), std::string(k_command_template) + "x");
    EXPECT_EQ(wrap_message(AskRoute::Ask, "x"), "x");
}

TEST_F(ApiAskPipeline, PromptsReachTheProvider) {
    write_file("config.toml",
               "[provider]\nactive = \"custom\"\n[providers.custom]\nendpoint = \"http://c\"\n");
    auto request = question(std::string(k_code_only_instruction) + "listar puertos");
    (void)ask(request);
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].system, k_code_only_system_prompt);
    EXPECT_EQ(m_calls[0].user, "listar puertos");
}

TEST_F(ApiAskPipeline, GateRefusesAllButTheStoredBearerToken) {
    write_file("config.toml", "[provider]\nactive = \"none\"\n");
    write_file("credentials.toml", "[auth]\ntoken = \"s3cret\"\n");
    m_home.set("VELK_REQUIRE_AUTH", "true");
    const struct {
        std::optional<std::string> header;
        bool passes;
    } cases[] = {
        {std::nullopt, false},        {"Bearer s3cret", true},
        {"bearer s3cret", false},     {"Bearer", false},
        {"Bearer ", false},           {"Bearer s3cret ", false},
        {"Bearer S3CRET", false},     {"Bearer s3cre", false},
        {"Bearer s3cret\x01", false}, {"Bearer s3cr\xc3\xa9t", false},
        {"Basic s3cret", false},
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> header;
        if (c.header) {
            header = *c.header;
        }
        const auto answer = ask(question("disco"), header);
        if (c.passes) {
            EXPECT_EQ(answer.answer_type, "command_suggestion") << c.header.value_or("(none)");
        } else {
            EXPECT_EQ(answer, unauthorized_response()) << c.header.value_or("(none)");
        }
    }
    const auto refusal = unauthorized_response();
    EXPECT_EQ(refusal.summary, "Unauthorized. Use 'velk login --token' to authenticate.");
    EXPECT_EQ(refusal.warnings, std::vector<std::string>{"Token invalido o ausente"});

    // Only the exact word switches the gate on.
    for (const char* value : {"TRUE", "true ", "1", ""}) {
        m_home.set("VELK_REQUIRE_AUTH", value);
        EXPECT_EQ(ask(question("disco")).answer_type, "command_suggestion") << value;
    }
}

TEST_F(ApiAskPipeline, GateWithoutUsableCredentialsRefusesEveryone) {
    write_file("config.toml", "[provider]\nactive = \"none\"\n");
    m_home.set("VELK_REQUIRE_AUTH", "true");
    EXPECT_EQ(ask(question("disco"), "Bearer "), unauthorized_response());
    write_file("credentials.toml", "[auth]\ntoken = \"\"\n");
    EXPECT_EQ(ask(question("disco"), "Bearer "), unauthorized_response());
}

}  // namespace
}  // namespace velk::api
