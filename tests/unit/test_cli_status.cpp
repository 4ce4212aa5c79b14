/*
 * Checks that format_status_report pads each label to one column and shows the safe-mode flag as
 * enabled or disabled.
 */
#include <gtest/gtest.h>

#include "cli/commands/status.hpp"

namespace velk::cli {
namespace {

TEST(CliStatus, ReportLinesUpTheValues) {
    EXPECT_EQ(format_status_report({"0.1.0", "velk-cloud", "active", true}),
              "\nVELK Status\n\n"
              "Version:         0.1.0\n"
              "Provider:        velk-cloud\n"
              "Provider status: active\n"
              "Safe mode:       enabled\n\n");
    // An empty provider still gives a full report.
    EXPECT_NE(
        format_status_report({"0.1.0", "", "active", false}).find("Safe mode:       disabled\n"),
        std::string::npos);
}

}  // namespace
}  // namespace velk::cli
