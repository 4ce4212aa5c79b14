/*
 * Checks on a POSIX file system that answer_markers keeps a file's permission bits when it
 * rewrites a marker: an executable script set to 0755 is still 0755 after its marker is answered.
 */
#include <gtest/gtest.h>

#include "cli/markers/answer.hpp"
#include "support/temp_dir.hpp"

namespace velk::cli {
namespace {

namespace fs = std::filesystem;

TEST(CliAnswerPosix, RewriteKeepsTheFilesMode) {
    const test::TempDir dir;
    const fs::path script = dir.write("run.sh", "#!/bin/sh\n# VELK: q\n");
    // The mode is set before the rewrite so that the check at the end shows it survived.
    fs::permissions(script, fs::perms(0755));
    const auto written = answer_markers(
        script, scan_marker_text(test::read_file(script)), "#", Painter(false),
        [](const std::string&) {
            core::AskResponse answer;
            answer.commands.push_back({"ls", "", false, false, core::RiskLevel::Low});
            return MarkerOutcome(answer);
        });
    EXPECT_EQ(written, RewriteOutcome::Written);
    EXPECT_EQ(test::read_file(script), "#!/bin/sh\n#> VELK: q\nls\n");
    EXPECT_EQ(fs::status(script).permissions(), fs::perms(0755));
}

}  // namespace
}  // namespace velk::cli
