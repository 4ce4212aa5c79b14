/*
 * Runs the host probes against the real POSIX machine: reading the working directory, searching
 * PATH for a command, detecting the platform and starting a child process. Each test that needs
 * files makes a directory under the temp path, named with the process id so parallel runs get
 * separate directories, and removes it again.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/host/host.hpp"
#include "platform/child_process.hpp"
#include "platform/environment.hpp"
#include "platform/folders.hpp"
#include "support/env.hpp"

// The probes of a POSIX host, run on this machine.

namespace velk::core {
namespace {

using test::env_of;

TEST(HostWorkingDir, NonUnicodeDirectoryNamesAreRepaired) {
    // The old directory is restored before any assertion, because a failing ASSERT returns early
    // and would otherwise leave later tests running inside a removed directory.
    const std::filesystem::path previous = std::filesystem::current_path();
    // The two trailing bytes are not valid UTF-8, so the name cannot be returned as text
    // unchanged; the expected result has one U+FFFD (EF BF BD) per bad byte.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("velk-cwd-" + std::to_string(getpid()) + "-\xFF\xC3");
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    const std::optional<std::string> working_dir = current_working_dir();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);

    ASSERT_TRUE(working_dir);
    EXPECT_TRUE(working_dir->ends_with("-\xEF\xBF\xBD\xEF\xBF\xBD")) << *working_dir;
}

TEST(LinuxHost, CommandExistsSearchesThePathGiven) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velk-host-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Only velk-tool is given execute permission below; velk-data is on the path but not
    // executable, so a file merely existing there is not enough.
    std::ofstream(dir / "velk-tool") << "#!/bin/sh\n";
    std::ofstream(dir / "velk-data") << "not a program\n";
    std::filesystem::permissions(dir / "velk-tool", std::filesystem::perms::owner_all);

    // The first PATH entry does not exist, so the search has to pass over a missing directory and
    // go on to the next one.
    const auto env = env_of({{"PATH", "/nonexistent:" + dir.string()}});
    EXPECT_TRUE(command_exists("velk-tool", env));
    EXPECT_FALSE(command_exists("velk-data", env));
    // With the temp directory absent from the PATH passed in, the same tool is not found, so the
    // search reads the env argument and not the process environment.
    EXPECT_FALSE(command_exists("velk-tool", env_of({{"PATH", "/nonexistent"}})));
    std::filesystem::remove_all(dir);
}

TEST(LinuxHost, DetectsThisMachine) {
    const PlatformInfo info = detect_platform(platform::process_environment());
    EXPECT_TRUE(info.platform == Platform::Linux || info.platform == Platform::Wsl);
    EXPECT_TRUE(info.kernel.has_value());
    EXPECT_TRUE(info.command_dialect.has_value());
    // is_admin must agree with the effective user id being 0, the root user.
    EXPECT_EQ(info.is_admin, geteuid() == 0);
    EXPECT_EQ(info.working_dir, std::filesystem::current_path().string());
}

TEST(LinuxHost, ChildrenReportTheirStatusOrThatTheyCouldNotStart) {
    // A program that cannot be started yields no status at all, while one that runs reports its
    // own exit code, here 3.
    EXPECT_EQ(platform::run_system_tool("velk-no-such-program", {}), std::nullopt);
    EXPECT_EQ(platform::run_system_tool("sh", {"-c", "exit 3"}), 3);
}

}  // namespace
}  // namespace velk::core
