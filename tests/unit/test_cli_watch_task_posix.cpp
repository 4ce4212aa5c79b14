#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "cli/commands/watch_task.hpp"
#include "cli_test_env.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_dir.hpp"

namespace velk::cli {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test::FakeHttpServer;
using test::FakeResponse;
using test::RecordedRequest;

class CliWatchTask : public ::testing::Test {
protected:
    CliWatchTask() {
        m_api.post("/v1/ask", [](const RecordedRequest&) {
            return FakeResponse::text(
                200,
                R"({"answer_type":"x","risk":"low","summary":"s","commands":[)"
                R"({"command":"ls","explanation":"e","risk":"low"}]})",
                "application/json");
        });
        m_api.start();
    }

    struct Printed {
        std::string out;
        std::string err;
    };

    Printed process(const fs::path& file, milliseconds patience) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        process_marked_file(file, scan_marker_text(test::read_file(file)),
                            env_of({{"VELK_API_ENDPOINT", m_api.url()}, {"NO_COLOR", "1"}}), {},
                            patience);
        Printed printed;
        printed.out = testing::internal::GetCapturedStdout();
        printed.err = testing::internal::GetCapturedStderr();
        return printed;
    }

    FakeHttpServer m_api;
    test::TempDir m_dir;
};

TEST_F(CliWatchTask, AnAnswerWaitsForTheFilesWriterAndIsDroppedWhenItNeverCloses) {
    const fs::path file = m_dir.write("held.log", "# VELK: q\n");
    std::ofstream writer(file, std::ios::app);
    const Printed dropped = process(file, milliseconds(300));
    EXPECT_EQ(dropped.out, "  >> held.log → q\n");
    EXPECT_EQ(dropped.err, "  Warn: '" + file.string() +
                               "' sigue abierto para escritura en otro programa; se descarta la "
                               "respuesta.\n");
    EXPECT_EQ(test::read_file(file), "# VELK: q\n");

    // A writer that closes in time: the answer lands once it has, and only then says so.
    std::thread closer([&] {
        std::this_thread::sleep_for(milliseconds(300));
        writer.close();
    });
    const Printed landed = process(file, std::chrono::seconds(20));
    closer.join();
    EXPECT_EQ(landed.out, "  >> held.log → q\n  OK held.log → respuesta insertada\n");
    EXPECT_EQ(landed.err, "");
    EXPECT_EQ(test::read_file(file), "#> VELK: q\nls\n");
}

}  // namespace
}  // namespace velk::cli
