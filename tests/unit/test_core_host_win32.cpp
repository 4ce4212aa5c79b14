#include <gtest/gtest.h>

#include <filesystem>

#include "core/host/host.hpp"
#include "platform/child_process.hpp"
#include "platform/environment.hpp"

// The probes of a Windows host, run on this machine. What `where` and `net session` answer
// depends on the machine (under wine they are stand-ins), so only the shape is checked here;
// the rules themselves are tested with a fake runner.

namespace velk::core {
namespace {

TEST(WindowsHost, DetectsThisMachine) {
    const PlatformInfo info = detect_platform(platform::process_environment());
    EXPECT_EQ(info.platform, Platform::Windows);
    EXPECT_EQ(info.architecture, "x86_64");
    EXPECT_TRUE(info.wsl_available.has_value());
    EXPECT_TRUE(info.is_admin.has_value());
    EXPECT_TRUE(info.docker.has_value());
    EXPECT_TRUE(info.git.has_value());
    EXPECT_FALSE(info.distro || info.distro_version || info.kernel || info.package_manager ||
                 info.systemd);
    EXPECT_EQ(info.working_dir, std::filesystem::current_path().string());
}

TEST(WindowsHost, ChildrenReportTheirStatusOrThatTheyCouldNotStart) {
    EXPECT_EQ(platform::run_system_tool("velk-no-such-program", {}), std::nullopt);
    // Arguments reach the child as given, blanks and quotes included.
    EXPECT_EQ(platform::run_system_tool("cmd", {"/c", "exit 3"}), 3);
}

}  // namespace
}  // namespace velk::core
