/*
 * Tests the marker answering flow in two parts. ask_for_marker posts the marker's request to
 * /v1/ask under VELK_API_ENDPOINT and turns each kind of failure into a worded error.
 * answer_markers rewrites a file with the answer, unless the file changed while the question was
 * out. A fake HTTP server records the requests it gets and serves a fixed reply for each path, and
 * the fixture writes its files into a temporary directory that it owns.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/markers/answer.hpp"
#include "cli_test_env.hpp"
#include "support/fake_http_server.hpp"
#include "support/ports.hpp"
#include "support/temp_dir.hpp"

namespace velk::cli {
namespace {

namespace fs = std::filesystem;
using test::FakeHttpServer;
using test::FakeResponse;
using test::RecordedRequest;

class CliAnswer : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& content) const {
        return m_dir.write(name, content);
    }
    static std::string read(const fs::path& path) { return test::read_file(path); }

    test::TempDir m_dir;
};

TEST_F(CliAnswer, AskForMarkerPostsTheRequestAndWordsEachFailure) {
    FakeHttpServer api;
    api.post("/ok/v1/ask", [](const RecordedRequest&) {
        return FakeResponse::text(200, R"({"answer_type":"x","risk":"low","summary":"s"})",
                                  "application/json");
    });
    api.post("/down/v1/ask",
             [](const RecordedRequest&) { return FakeResponse::text(503, "", ""); });
    api.post("/junk/v1/ask", [](const RecordedRequest&) {
        return FakeResponse::text(200, "{} trailing", "application/json");
    });
    api.start();
    // The endpoint acts as a prefix: /ok becomes /ok/v1/ask on the fake server, so each endpoint
    // selects one canned reply.
    const auto ask = [&](const std::string& endpoint) {
        return ask_for_marker("prompt", "a.py", std::chrono::seconds(5),
                              env_of({{"VELK_API_ENDPOINT", endpoint}}));
    };

    const MarkerOutcome answered = ask(api.url("/ok"));
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->summary, "s");
    ASSERT_EQ(api.seen().size(), 1u);
    // The posted body must equal the serialized request that marker_request builds from the same
    // prompt and file name.
    EXPECT_EQ(api.seen()[0].body, core::serialize_ask_request(marker_request("prompt", "a.py")));

    EXPECT_EQ(ask(api.url("/down")).error(), "HTTP 503 Service Unavailable");
    // A 200 reply with text after the JSON object still fails, and is reported as a parse error
    // rather than an HTTP one.
    EXPECT_EQ(ask(api.url("/junk")).error(), "Parse: error decoding response body");
    // refused_url gives an address that refuses connections, and the error quotes the full request
    // URL built from it.
    const std::string refused = test::refused_url();
    EXPECT_EQ(ask(refused).error(),
              "API: error sending request for url (" + refused + "/v1/ask): Connection refused");
}

TEST_F(CliAnswer, RewritesTheFileAndLeavesItAloneWhenSavedMeanwhile) {
    const fs::path script = write("run.sh", "#!/bin/sh\n# VELK: q\n");
    // The callback stands in for the network call, and the outcome it returns supplies the answer
    // written into the file.
    const auto written = answer_markers(
        script, scan_marker_text(read(script)), "#", Painter(false), [](const std::string&) {
            core::AskResponse answer;
            answer.commands.push_back({"ls", "", false, false, core::RiskLevel::Low});
            return MarkerOutcome(answer);
        });
    EXPECT_EQ(written, RewriteOutcome::Written);
    // The marker line gains a '>' after the comment sign and the command follows on the next line;
    // the shebang stays as it was.
    EXPECT_EQ(read(script), "#!/bin/sh\n#> VELK: q\nls\n");

    // The user saves again while the question is out: that save wins.
    const fs::path notes = write("notes.md", "# VELK: q\n");
    testing::internal::CaptureStderr();
    const auto left = answer_markers(notes, scan_marker_text(read(notes)), "#", Painter(false),
                                     [&](const std::string&) {
                                         // Writing the file inside the callback acts like a save
                                         // made while the request is pending, so the rewrite must
                                         // keep the new contents.
                                         write("notes.md", "# VELK: q\nmas texto\n");
                                         return MarkerOutcome(core::AskResponse{});
                                     });
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(left, RewriteOutcome::ChangedMeanwhile);
    EXPECT_EQ(read(notes), "# VELK: q\nmas texto\n");
    EXPECT_NE(warning.find("Warn: '" + notes.string() + "' cambio"), std::string::npos) << warning;
}

}  // namespace
}  // namespace velk::cli
