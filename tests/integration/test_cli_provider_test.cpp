/*
 * Runs `velk provider test` against a fresh user home whose config names the active provider, then
 * checks the exact report, the exit status and the requests the fake providers received. Each test
 * writes a config, runs the binary with that home's environment, and compares the output text. The
 * cases cover the paths each provider is probed at, built-in entries standing in for missing ones,
 * names that cannot be probed, a server that never answers, and colour on a terminal.
 */
#include <gtest/gtest.h>

#include "cli_support.hpp"
#include "fake_providers.hpp"
#include "user_home.hpp"

namespace velk::test {
namespace {

// Passed as the API endpoint on every run. No expected output depends on it, so the provider probe
// is shown to need no velk-api.
const std::string k_nowhere = "http://127.0.0.1:9";

// Expected opening of the report. The endpoint appears exactly as configured: the ollama case
// below keeps its trailing "/".
std::string header(const std::string& name, const std::string& endpoint) {
    return "\nVELK Provider Test\n\n  Probando: " + name + " (" + endpoint + ")\n";
}

TEST(CliProviderTest, ProbesTheActiveEntryWithoutAServer) {
    FakeProvider healthy;
    FakeProvider failing({FakeReply{500, "{}"}});
    const std::string refused = refused_url();
    // One probe per case: the configured name and endpoint, how many requests the two fakes
    // together must gain, and the state word printed.
    struct Case {
        std::string name;
        std::string endpoint;
        std::size_t requests;  // the probe's requests
        std::string state;
    };
    // Worked counts. ollama makes one request to healthy. custom makes three requests to failing,
    // none of them healthy, so its state is "responded but unhealthy". velk-cloud points at a
    // refused URL, so neither fake is touched and the state carries the connection error for
    // /health.
    const Case cases[] = {
        {"ollama", healthy.base_url() + "/", 1, "reachable"},
        // Beside the API, at the root, the model list: none answers.
        {"custom", failing.base_url() + "/v1", 3, "responded but unhealthy"},
        {"velk-cloud", refused, 0,
         "unreachable (provider unreachable: error sending request for url (" + refused +
             "/health): Connection refused)"},
    };
    for (const Case& c : cases) {
        // A new home per case, so no case's config leaks into the next.
        UserHome user;
        user.write_config("[provider]\nactive = \"" + c.name + "\"\n[providers." + c.name +
                          "]\nendpoint = \"" + c.endpoint + "\"\n");
        // The total is taken over both fakes, so the delta holds whichever fake a case hits. For
        // example, the custom case runs with before = 1 and must end at 4.
        const std::size_t before = healthy.request_count() + failing.request_count();
        const auto result = run_velk({"provider", "test"}, k_nowhere, user.env());
        // An unreachable or unhealthy provider is reported as a state, not as a failure: the exit
        // status stays 0 and stderr stays empty.
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, header(c.name, c.endpoint) + "  Estado: " + c.state + "\n\n");
        EXPECT_EQ(healthy.request_count() + failing.request_count(), before + c.requests);
    }
    // These indexes rely on case order: healthy's only request comes from the first case, and
    // failing's three come from the second, in probe order.
    EXPECT_EQ(healthy.requests().at(0).method, "GET");
    EXPECT_EQ(healthy.requests().at(0).path, "/api/tags");
    EXPECT_EQ(failing.requests().at(0).path, "/v1/health");
    EXPECT_EQ(failing.requests().at(1).path, "/health");
    EXPECT_EQ(failing.requests().at(2).path, "/v1/models");
}

TEST(CliProviderTest, OllamaIsProbedAtItsOwnApiWithOrWithoutTheVersion) {
    FakeOllama ollama(chat_reply_body("{}"));
    // With "", "/v1" or "/v1/", the probe still goes to /api/tags at the host root, while the
    // header shows the endpoint as written.
    for (const std::string path : {"", "/v1", "/v1/"}) {
        const std::string endpoint = ollama.base_url() + path;
        UserHome user;
        user.write_config("[provider]\nactive = \"ollama\"\n[providers.ollama]\nendpoint = \"" +
                          endpoint + "\"\n");
        const auto result = run_velk({"provider", "test"}, k_nowhere, user.env());
        EXPECT_EQ(result.out, header("ollama", endpoint) + "  Estado: reachable\n\n");
        // The same fake serves every iteration and its requests accumulate, so only the latest one
        // is checked.
        EXPECT_EQ(ollama.requests().back().path, "/api/tags");
    }
}

TEST(CliProviderTest, BuiltInEntriesStandInForMissingOnes) {
    // No file: gemini with the built-in entry, probed at the Gemini host with an empty key.
    FakeProvider gemini({FakeReply{403, "{}"}});
    UserHome user;
    // No config is written. The environment variable only moves the built-in gemini host onto the
    // fake.
    const auto result = run_velk({"provider", "test"}, k_nowhere,
                                 user.env({{"VELK_GEMINI_BASE_URL", gemini.base_url()}}));
    // Named at the host it asked.
    EXPECT_EQ(result.out, header("gemini", gemini.base_url() + "/v1beta") +
                              "  Estado: responded but unhealthy\n\n");
    // A single request: the 403 is enough to judge the provider, and nothing else is tried.
    ASSERT_EQ(gemini.request_count(), 1u);
    EXPECT_EQ(gemini.requests()[0].path, "/v1beta/models");
    EXPECT_EQ(gemini.requests()[0].header("x-goog-api-key"), "");

    // A provider table without `active` names velk-cloud; without its entry the built-in one.
    UserHome cloud;
    cloud.write_config("[provider]\n");
    const auto built_in = run_velk({"provider", "test"}, k_nowhere, cloud.env());
    // Only the prefix is compared, since the state depends on whether anything listens at the
    // built-in address.
    EXPECT_EQ(built_in.out.rfind(header("velk-cloud", "http://127.0.0.1:8080/v1"), 0), 0u)
        << built_in.out;
}

TEST(CliProviderTest, NamesWithNothingToProbeAreRefused) {
    // An unknown name is refused, and so is a known name with no entry: "custom" has no built-in.
    // Matching is case-sensitive, and an empty config yields an empty name. All three end with
    // status 0 and nothing on stdout.
    const struct {
        std::string config;
        std::string err;
    } cases[] = {
        {"[provider]\nactive = \"custom\"\n", "Error: Provider 'custom' no configurado.\n"},
        {"[provider]\nactive = \"Ollama\"\n", "Error: Provider desconocido: Ollama\n"},
        {"", "Error: Provider desconocido: \n"},
    };
    for (const auto& c : cases) {
        UserHome user;
        user.write_config(c.config);
        const auto result = run_velk({"provider", "test"}, k_nowhere, user.env());
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
}

TEST(CliProviderTest, AProviderThatNeverAnswersIsUnreachableAfterTheProbeTimeOut) {
    RawTcpFake silent(RawBehaviour::NeverAnswer);
    UserHome user;
    user.write_config("[provider]\nactive = \"ollama\"\n[providers.ollama]\nendpoint = \"" +
                      silent.base_url() + "\"\n");
    // The elapsed time is measured around the whole run, so the bound below shows the probe waited
    // for its own limit. timed_out staying false shows velk ended before the harness gave up.
    const auto started = std::chrono::steady_clock::now();
    const auto result = run_velk({"provider", "test"}, k_nowhere, user.env());
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("  Estado: unreachable (provider unreachable: error sending request "
                              "for url (" +
                              silent.base_url() + "/api/tags))\n"),
              std::string::npos)
        << result.out;
    // The probe's own limit ended the wait, not the test's.
    EXPECT_GE(waited, std::chrono::seconds(9));
    // One connection only: the probe does not retry the silent host.
    EXPECT_EQ(silent.connection_count(), 1u);
}

TEST(CliProviderTest, ResultWordsAreColouredOnATerminal) {
    FakeProvider healthy;
    UserHome user;
    user.write_config("[provider]\nactive = \"ollama\"\n[providers.ollama]\nendpoint = \"" +
                      healthy.base_url() + "\"\n");
    // CLICOLOR_FORCE turns colour on even though the output is captured rather than a terminal.
    const auto result =
        run_velk({"provider", "test"}, k_nowhere, user.env({{"CLICOLOR_FORCE", "1"}}));
    // The title and the state word each carry their own SGR sequence and end with a reset; the
    // label "Estado:" has its own style.
    EXPECT_NE(result.out.find("\x1b[1m\x1b[36mVELK Provider Test\x1b[0m"), std::string::npos);
    EXPECT_NE(result.out.find("\x1b[2mEstado:\x1b[0m \x1b[1m\x1b[32mreachable\x1b[0m"),
              std::string::npos)
        << result.out;
}

}  // namespace
}  // namespace velk::test
