// velk-api start-up, its address, its log and the routes without a body.

#include <gtest/gtest.h>

#include <fstream>

#include "api_requests.hpp"
#include "harness.hpp"
#include "support/eventually.hpp"

namespace velk::test {
namespace {

using namespace std::chrono_literals;

TEST(ApiServerStartup, LogsStartupOnlyWhenTheFilterLetsInfoPass) {
    const struct {
        const char* filter;
        bool shown;
    } cases[] = {
        {"info", true}, {"velk_api=info", true}, {"", false}, {"warn", false}, {"nonsense", false}};
    for (const auto& c : cases) {
        ApiServer api(api_options(std::nullopt, {{"VELK_LOG", c.filter}}));
        auto reply = api_client(api).get("/health");
        ASSERT_TRUE(reply) << c.filter;
        const std::string address = "127.0.0.1:" + std::to_string(api.port());
        const std::string out = api.process().out();
        EXPECT_EQ(out.find("VELK API starting on " + address) != std::string::npos, c.shown)
            << c.filter << ": " << out;
        EXPECT_EQ(out.find("VELK API listening on " + address) != std::string::npos, c.shown)
            << c.filter << ": " << out;
        if (c.shown) {
            EXPECT_NE(out.find("INFO velk_api: VELK API starting on"), std::string::npos) << out;
            EXPECT_LT(out.find("starting on"), out.find("listening on"));
        }
    }
}

TEST(ApiServerStartup, RefusesAddressesThatAreNotSocketAddresses) {
    const int port = free_port();
    const struct {
        const char* host;
        std::string port;
    } cases[] = {{"", "8080"},
                 {"localhost", std::to_string(port)},
                 {"::1", std::to_string(port)},
                 {"127.0.0.1", "65536"},
                 {"127.0.0.1", "http"},
                 {"127.0.0.1", ""}};
    for (const auto& c : cases) {
        const auto result =
            run_process({VELK_API_BINARY}, {{"VELK_API_HOST", c.host}, {"VELK_API_PORT", c.port}},
                        {}, k_patience);
        EXPECT_FALSE(result.timed_out) << c.host << ":" << c.port;
        EXPECT_EQ(result.exit_status, 101) << c.host << ":" << c.port;
        EXPECT_EQ(result.err, "invalid address: invalid socket address syntax: \"" +
                                  std::string(c.host) + ":" + c.port +
                                  "\" (from VELK_API_HOST and VELK_API_PORT)\n");
    }
}

// A server takes its settings from the environment: its command line only asks for help or the
// version, and anything else is refused at once instead of starting a silent server.
TEST(ApiServerStartup, TheCommandLineAsksForHelpOrTheVersionOnly) {
    for (const char* help : {"-h", "--help"}) {
        const auto shown = run_process({VELK_API_BINARY, help}, {}, {}, 10s);
        EXPECT_EQ(shown.exit_status, 0) << help;
        EXPECT_EQ(shown.out.rfind("velk-api: ", 0), 0u) << shown.out;
        for (const char* named : {"Usage: velk-api", "POST /v1/ask", "VELK_API_HOST",
                                  "VELK_API_PORT", "VELK_REQUIRE_AUTH", "VELK_LOG", "NO_COLOR"}) {
            EXPECT_NE(shown.out.find(named), std::string::npos) << help << ": " << named;
        }
        EXPECT_EQ(shown.err, "");
    }
    const auto version = run_process({VELK_API_BINARY, "--version"}, {}, {}, 10s);
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, "0.1.0\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--port", "9"}, {"serve"}, {"--help", "extra"}}) {
        std::vector<std::string> argv{VELK_API_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto refused = run_process(argv, {}, {}, 10s);
        EXPECT_FALSE(refused.timed_out) << args.front();
        EXPECT_EQ(refused.exit_status, 2) << args.front();
        EXPECT_EQ(refused.out, "");
        const std::string unexpected =
            args.size() > 1 && args.front() == "--help" ? args[1] : args[0];
        EXPECT_EQ(refused.err, "velk-api: unexpected argument '" + unexpected +
                                   "'; velk-api --help tells what it takes\n");
    }
}

TEST(ApiServerStartup, SecondServerOnTheSameAddressStopsAtTheBind) {
    ApiServer first;
    const auto second = run_process(
        {VELK_API_BINARY},
        {{"VELK_API_HOST", "127.0.0.1"}, {"VELK_API_PORT", std::to_string(first.port())}}, {},
        k_patience);
    EXPECT_EQ(second.exit_status, 101);
    EXPECT_EQ(second.err.rfind("Address already in use (os error 98): listening on 127.0.0.1:" +
                                   std::to_string(first.port()) + "\n",
                               0),
              0u)
        << second.err;
    EXPECT_TRUE(api_client(first).get("/health"));
}

// "::" is every address: a client asking 127.0.0.1 reaches it as one asking ::1 does.
TEST(ApiServerStartup, TheUnspecifiedIpv6AddressServesIpv4Too) {
    const int port = free_port();
    BackgroundProcess api({VELK_API_BINARY},
                          {{"VELK_API_HOST", "[::]"}, {"VELK_API_PORT", std::to_string(port)}});
    for (const char* host : {"127.0.0.1", "::1"}) {
        TestHttpClient client(host, port);
        bool answered = false;
        for (int attempt = 0; attempt < 100 && !answered; ++attempt) {
            answered = static_cast<bool>(client.get("/health"));
            if (!answered) {
                std::this_thread::sleep_for(100ms);
            }
        }
        EXPECT_TRUE(answered) << host;
    }
}

TEST(ApiServerStartup, ListensOnTheIpv6Loopback) {
    const int port = free_port();
    BackgroundProcess api({VELK_API_BINARY}, {{"VELK_API_HOST", "[::1]"},
                                              {"VELK_API_PORT", std::to_string(port)},
                                              {"VELK_LOG", "info"}});
    TestHttpClient client("::1", port);
    auto reply = client.get("/health");
    ASSERT_TRUE(eventually([&] {
        reply = client.get("/health");
        return reply.has_value();
    })) << api.err();
    EXPECT_EQ(reply->status, 200);
    EXPECT_NE(api.out().find("VELK API listening on [::1]:" + std::to_string(port)),
              std::string::npos);
}

TEST(ApiServerStartup, PortZeroBindsAnyPortAndShowsZero) {
    BackgroundProcess api({VELK_API_BINARY}, {{"VELK_API_PORT", "0"}, {"VELK_LOG", "info"}});
    EXPECT_TRUE(eventually([&] { return api.out().find("listening on") != std::string::npos; }));
    EXPECT_NE(api.out().find("VELK API listening on 127.0.0.1:0"), std::string::npos) << api.out();
    EXPECT_TRUE(api.running());
}

TEST(ApiServerStartup, DefaultsTo127001Port8080) {
    if (wait_for_port(8080, 1ms)) {
        GTEST_SKIP() << "port 8080 is in use on this machine";
    }
    BackgroundProcess api({VELK_API_BINARY}, {{"VELK_LOG", "info"}});
    ASSERT_TRUE(wait_for_port(8080, k_patience)) << api.err();
    // The port answers as soon as it listens, a moment before the line is written.
    EXPECT_TRUE(eventually([&] {
        return api.out().find("VELK API listening on 127.0.0.1:8080") != std::string::npos;
    })) << api.out();
}

TEST(ApiServerRoutes, HealthAnswersTheFixedRecord) {
    ApiServer api(api_options("not toml [", {}));
    auto reply = api_client(api).get("/health");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->header("Content-Type"), "application/json");
    EXPECT_EQ(reply->body, "{\"status\":\"ok\",\"service\":\"velk-api\"}");
}

TEST(ApiServerRoutes, StatusFollowsTheConfigurationFileAtEveryRequest) {
    ApiServer api;
    auto client = api_client(api);
    const auto status = [&] {
        auto reply = client.get("/v1/status");
        EXPECT_TRUE(reply);
        return reply ? reply->body : std::string();
    };
    EXPECT_EQ(status(),
              "{\"version\":\"0.1.0\",\"provider\":\"gemini\",\"provider_status\":\"active\","
              "\"safe_mode\":true}");
    const auto write_config = [&](const std::string& text) {
        std::filesystem::create_directories(api.config_dir());
        std::ofstream(api.config_dir() / "config.toml") << text;
    };
    const struct {
        const char* config;
        const char* expected;
    } cases[] = {
        {"[provider]\nactive = \"ollama\"\n[safety]\nenabled = false\n",
         "\"provider\":\"ollama\",\"provider_status\":\"active\",\"safe_mode\":false"},
        {"[provider]\n", "\"provider\":\"velk-cloud\""},
        {"[safety]\nenabled = true\n", "\"provider\":\"\""},
        {"this is [not toml",
         "\"provider\":\"gemini\",\"provider_status\":\"active\",\"safe_mode\":true"},
    };
    for (const auto& c : cases) {
        write_config(c.config);
        EXPECT_NE(status().find(c.expected), std::string::npos) << c.config;
    }
}

TEST(ApiServerRoutes, UnknownPathsAndWrongMethods) {
    ApiServer api;
    auto client = api_client(api);
    const struct {
        const char* method;
        const char* path;
        int status;
    } cases[] = {{"POST", "/health", 405},     {"GET", "/v1/ask", 405},
                 {"PUT", "/v1/status", 405},   {"GET", "/v2/status", 404},
                 {"POST", "/v1/nothing", 404}, {"GET", "/v1/provider/test", 405}};
    for (const auto& c : cases) {
        ClientRequest request;
        request.method = c.method;
        request.target = c.path;
        if (std::string(c.method) != "GET") {
            request.body = "{}";
            request.headers = {{"Content-Type", "application/json"}};
        }
        auto reply = client.send(request);
        ASSERT_TRUE(reply) << c.method << " " << c.path;
        EXPECT_EQ(reply->status, c.status) << c.method << " " << c.path;
    }
    // The server still answers on a fresh connection after the early answers.
    auto reply = client.get("/health");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
}

}  // namespace
}  // namespace velk::test
