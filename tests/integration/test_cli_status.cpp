/*
 * Runs `velk status` against a real velk-api, a fake API, a refused address and a stalled server.
 * It checks that the fields are laid out in aligned columns, and that each failure prints a single
 * plain message on stderr, with an empty stdout and exit status 0.
 */
#include <gtest/gtest.h>

#include "cli_support.hpp"
#include "core/http/client.hpp"
#include "harness.hpp"

namespace velk::test {
namespace {

TEST(CliStatus, ReportsTheRunningServer) {
    // Safety disabled in the server config shows up as "Safe mode: disabled".
    ApiServer server(ApiServer::Options{
        "[provider]\nactive = \"velk-cloud\"\n[safety]\nenabled = false\n", std::nullopt, {}});
    const auto result = run_velk({"status"}, server.endpoint());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "\nVELK Status\n\n"
              "Version:         0.1.0\n"
              "Provider:        velk-cloud\n"
              "Provider status: active\n"
              "Safe mode:       disabled\n\n");
}

TEST(CliStatus, FailuresAreReportedPlainly) {
    struct Case {
        FakeApi::Reply reply;
        std::string expected_err;
    };
    const Case cases[] = {
        {{404, "not here", "text/plain", false}, "API error: 404 Not Found\n"},
        {{200, R"({"version":"0.1.0","provider":"p","provider_status":"active"})",
          "application/json", false},
         "Error parsing status: " + core::http_decode_error().text + "\n"},
    };
    for (const auto& c : cases) {
        FakeApi api(c.reply);
        // The trailing "/" is kept: "/v1/status" is appended to it as given, which makes the path
        // "//v1/status".
        const auto result = run_velk({"status"}, api.endpoint() + "/");
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.expected_err);
        ASSERT_EQ(api.requests().size(), 1u);
        EXPECT_EQ(api.requests()[0].method, "GET");
        EXPECT_EQ(api.requests()[0].path, "//v1/status");
    }
}

TEST(CliStatus, NoServerNamesTheRequestUrl) {
    const std::string nobody = refused_url();
    // Colour is forced, yet the expected stderr holds no escape sequences.
    const auto result = run_velk({"status"}, nobody, {{"CLICOLOR_FORCE", "1"}});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "");
    const std::string url = nobody + "/v1/status";
    // The full request URL appears twice: once in velk's own message and once in the transport
    // error.
    EXPECT_EQ(result.err, "Error connecting to VELK API at " + url +
                              ": error sending request for url (" + url +
                              "): Connection refused\nAsegurate de que la API este corriendo: "
                              "velk-api\n");
}

// A server that takes the connection and never answers: status gives up after VELK_TIMEOUT, as
// a question does, instead of holding the prompt.
TEST(CliStatus, AStalledServerIsGivenUpOnAfterTheTimeout) {
    // The last flag makes the fake accept the connection and never reply.
    FakeApi stalled({200, "", "application/json", true});
    const auto result = run_velk({"status"}, stalled.endpoint(), {{"VELK_TIMEOUT", "2"}});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "");
    // The message repeats the configured 2 as "2s". timed_out staying false shows velk gave up
    // before the harness did.
    EXPECT_EQ(result.err, "Timeout: VELK API en " + stalled.endpoint() +
                              "/v1/status no respondio en 2s.\n"
                              "Puedes aumentar con: VELK_TIMEOUT=60\n");
}

}  // namespace
}  // namespace velk::test
