#include "cli/commands/doctor.hpp"

#include <gtest/gtest.h>

namespace velk::cli {
namespace {

TEST(Doctor, WindowsRowsAppearOnlyForAWindowsHost) {
    core::PlatformInfo host;
    host.platform = core::Platform::Windows;
    host.windows_edition = "Windows_NT";
    host.architecture = "x86_64";
    host.shell = core::Shell::PowerShell51;
    host.command_dialect = core::CommandDialect::PowerShell;
    host.wsl_available = false;
    host.is_admin = true;
    host.docker = false;
    host.git = true;
    host.user = "ana";
    host.working_dir = "C:\\Users\\ana";
    const std::string windows =
        "\nVELK Doctor\n\n"
        "  Host OS:               Windows\n"
        "  Windows edition:       Windows_NT\n"
        "  Architecture:          x86_64\n"
        "  Shell:                 Windows PowerShell 5.1\n"
        "  PowerShell-aware:      available\n"
        "  WSL available:         not available\n"
        "  Linux target:          use WSL 2 for Linux distro detection\n"
        "  Admin rights:          available\n"
        "  Docker:                not available\n"
        "  Git:                   available\n"
        "  User:                  ana\n"
        "  Working dir:           C:\\Users\\ana\n"
        "  Provider:              gemini\n"
        "  Safe mode:             available\n"
        "\n";
    EXPECT_EQ(doctor_report(host, core::default_config(), Painter(false)), windows);

    // The same facts on another platform leave the Windows rows out; a distro without a
    // version keeps its blank; no dialect gives neither dialect row.
    host.platform = core::Platform::Wsl;
    host.distro = "Debian";
    host.command_dialect.reset();
    host.shell = core::Shell::Unknown;
    core::VelkConfig config;
    config.provider.active = "";
    EXPECT_EQ(doctor_report(host, config, Painter(false)),
              "\nVELK Doctor\n\n"
              "  Host OS:               WSL 2 (Linux)\n"
              "  Distro:                Debian \n"
              "  Architecture:          x86_64\n"
              "  Shell:                 unknown\n"
              "  Docker:                not available\n"
              "  Git:                   available\n"
              "  User:                  ana\n"
              "  Working dir:           C:\\Users\\ana\n"
              "  Provider:              \n"
              "  Safe mode:             available\n"
              "\n");
}

TEST(Doctor, DisplayTexts) {
    EXPECT_EQ(platform_display_text(core::Platform::MacOS), "macOS");
    EXPECT_EQ(platform_display_text(core::Platform::Unknown), "Unknown");
    EXPECT_EQ(shell_display_text(core::Shell::PowerShell7), "PowerShell 7+");
    EXPECT_EQ(shell_display_text(core::Shell::Cmd), "cmd");
    EXPECT_EQ(doctor_flag_row("Git", false, Painter(true)),
              "  \x1b[2mGit:                  \x1b[0m \x1b[31mnot available\x1b[0m\n");
}

}  // namespace
}  // namespace velk::cli
