/*
 * Tests host detection without touching the real system. Environment variables come from a table
 * through env_of, Windows programs run through FakeRunner, and Linux facts arrive as a LinuxFacts
 * record with a lookup for which commands exist. The Windows tests fix the order in which shell
 * detection reads PowerShell variables and then PROMPT, and the order of the where and net probes.
 * The Linux tests cover the shell from the parent process or SHELL, WSL from kernel text, package
 * manager preference, and fields left absent or repaired when facts are missing or invalid.
 */
#include "core/host/host.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/env.hpp"

namespace velk::core {
namespace {

using Env = test::Variables;
using test::env_of;

// Records every program it is asked to run and answers from a table; a program missing from
// the table cannot be started.
struct FakeRunner {
    // Each key is the program and its arguments joined by single spaces, and its value is the exit
    // status to report.
    std::map<std::string, int> statuses;  // "where git" -> exit status
    std::vector<std::string> calls;

    // The lambda captures this, so the FakeRunner must outlive it. Each call is recorded before
    // the lookup, so programs that cannot start are recorded too.
    CommandRunner runner() {
        return [this](const std::string& program, const std::vector<std::string>& arguments) {
            std::string call = program;
            for (const std::string& argument : arguments) {
                call += " " + argument;
            }
            calls.push_back(call);
            const auto found = statuses.find(call);
            // nullopt stands for a program that could not be started at all.
            return found == statuses.end() ? std::nullopt : std::optional(found->second);
        };
    }
};

// A module path that includes a folder of PowerShell 7.
constexpr const char* k_ps7_modules =
    "C:\\Users\\ana\\Documents\\PowerShell\\Modules;C:\\Program Files\\PowerShell\\7\\Modules;"
    "C:\\WINDOWS\\system32\\WindowsPowerShell\\v1.0\\Modules";
// A module path with only Windows PowerShell folders.
constexpr const char* k_ps51_modules =
    "C:\\Users\\ana\\Documents\\WindowsPowerShell\\Modules;"
    "C:\\WINDOWS\\system32\\WindowsPowerShell\\v1.0\\Modules";

struct ShellCase {
    const char* label;
    Env env;
    ShellDetection expected;
};

TEST(WindowsHost, ShellComesFromPowerShellVariablesThenPrompt) {
    constexpr auto ps = CommandDialect::PowerShell;
    // Rules in order: if PSVersionTable is set, even empty, it decides, giving 5.1 when "5.1"
    // appears anywhere (7.5.1 counts) and 7 otherwise. Next, PSModulePath gives 7 only if it
    // contains the PowerShell 7 folder, matched case-sensitively, and 5.1 otherwise. After that,
    // PROMPT gives Cmd, still paired with the PowerShell dialect. A value that is not valid UTF-8
    // counts as unset.
    const std::vector<ShellCase> cases = {
        {"version 5.1", {{"PSVersionTable", "5.1.19041.1"}}, {Shell::PowerShell51, ps}},
        {"version 7", {{"PSVersionTable", "7.4.1"}}, {Shell::PowerShell7, ps}},
        {"5.1 anywhere in the version", {{"PSVersionTable", "7.5.1"}}, {Shell::PowerShell51, ps}},
        {"empty version counts as set", {{"PSVersionTable", ""}}, {Shell::PowerShell7, ps}},
        {"version wins over module path",
         {{"PSVersionTable", "7.4.1"}, {"PSModulePath", k_ps51_modules}},
         {Shell::PowerShell7, ps}},
        {"PowerShell 7 module folder", {{"PSModulePath", k_ps7_modules}}, {Shell::PowerShell7, ps}},
        {"Windows PowerShell module folders only",
         {{"PSModulePath", k_ps51_modules}},
         {Shell::PowerShell51, ps}},
        {"module path test is case-sensitive",
         {{"PSModulePath", "C:\\Program Files\\powershell\\7\\Modules"}},
         {Shell::PowerShell51, ps}},
        {"non-Unicode version counts as unset",
         {{"PSVersionTable", "5.1\xFF"}, {"PSModulePath", k_ps7_modules}},
         {Shell::PowerShell7, ps}},
        {"prompt means cmd", {{"PROMPT", "$P$G"}}, {Shell::Cmd, ps}},
        {"empty prompt means cmd", {{"PROMPT", ""}}, {Shell::Cmd, ps}},
        {"non-Unicode prompt counts as unset", {{"PROMPT", "\xC3"}}, {Shell::Unknown, {}}},
        {"nothing set", {{"SHELL", "/bin/bash"}}, {Shell::Unknown, std::nullopt}},
    };
    for (const ShellCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(detect_windows_shell(env_of(c.env)), c.expected);
    }
}

TEST(WindowsHost, RunsProbesInOrderAndFillsTheRecord) {
    FakeRunner run;
    // Exit status 1 from where docker means not found, and all four probes run even after one
    // fails.
    run.statuses = {{"where wsl", 0}, {"net session", 0}, {"where docker", 1}, {"where git", 0}};
    const Env env = {{"PSVersionTable", "7.4.1"}, {"OS", "Windows_NT"}, {"USERNAME", "ana"}};
    const PlatformInfo info = detect_windows_platform(env_of(env), run.runner(), "C:\\Users\\ana");

    // The probes must run in this exact order.
    EXPECT_EQ(run.calls,
              (std::vector<std::string>{"where wsl", "net session", "where docker", "where git"}));
    PlatformInfo expected;
    expected.platform = Platform::Windows;
    expected.windows_edition = "Windows_NT";
    expected.architecture = "x86_64";
    expected.shell = Shell::PowerShell7;
    expected.command_dialect = CommandDialect::PowerShell;
    expected.wsl_available = true;
    expected.is_admin = true;
    expected.docker = false;
    expected.git = true;
    expected.user = "ana";
    expected.working_dir = "C:\\Users\\ana";
    // The whole record is compared, so Linux-only fields such as distro must stay absent.
    EXPECT_EQ(info, expected);
}

TEST(WindowsHost, ProgramsThatCannotStartGiveFalseNotAbsent) {
    FakeRunner nothing_starts;
    // The runner has an empty table, so no program starts, and every probe reads as false rather
    // than absent.
    const PlatformInfo info = detect_windows_platform(env_of({}), nothing_starts.runner(), {});
    EXPECT_EQ(info.wsl_available, false);
    EXPECT_EQ(info.is_admin, false);
    EXPECT_EQ(info.docker, false);
    EXPECT_EQ(info.git, false);
    EXPECT_EQ(info.shell, Shell::Unknown);
    EXPECT_FALSE(info.command_dialect);
    EXPECT_FALSE(info.windows_edition);
    EXPECT_FALSE(info.user);
    EXPECT_FALSE(info.working_dir);
    EXPECT_EQ(info.platform, Platform::Windows);
    EXPECT_EQ(info.architecture, "x86_64");
    EXPECT_FALSE(info.distro || info.distro_version || info.kernel || info.package_manager ||
                 info.systemd);

    FakeRunner not_admin;
    not_admin.statuses = {{"net session", 2}};
    // A non-zero status such as 2 from net session also means not admin.
    EXPECT_EQ(detect_windows_platform(env_of({}), not_admin.runner(), {}).is_admin, false);
}

TEST(WindowsHost, CommandExistsPassesTheNameUnchangedToWhere) {
    FakeRunner run;
    run.statuses = {{"where git", 0}, {"where my tool", 1}};
    EXPECT_TRUE(windows_command_exists("git", run.runner()));
    // The name with a space reaches where unchanged as one argument, and status 1 gives false, as
    // does a name missing from the table.
    EXPECT_FALSE(windows_command_exists("my tool", run.runner()));
    EXPECT_FALSE(windows_command_exists("wsl", run.runner()));
    EXPECT_EQ(run.calls, (std::vector<std::string>{"where git", "where my tool", "where wsl"}));
}

// USER wins over USERNAME, even when it is empty. A USER that is not valid UTF-8 is skipped, and
// with neither set the result is nullopt.
TEST(HostUser, UserThenUserName) {
    EXPECT_EQ(detect_user(env_of({{"USER", "root"}, {"USERNAME", "ana"}})), "root");
    EXPECT_EQ(detect_user(env_of({{"USERNAME", "ana"}})), "ana");
    EXPECT_EQ(detect_user(env_of({{"USER", "\xFF"}, {"USERNAME", "ana"}})), "ana");
    EXPECT_EQ(detect_user(env_of({{"USER", ""}, {"USERNAME", "ana"}})), "");
    EXPECT_EQ(detect_user(env_of({})), std::nullopt);
}

struct LinuxShellCase {
    const char* label;
    std::optional<std::string> parent;
    Env env;
    Shell expected;
};

TEST(LinuxHost, ShellFromParentProcessThenLoginShell) {
    // Parent names match exactly, and the leading dash of a login shell is ignored. An unknown or
    // absent parent falls back to the last path component of SHELL, so bash5, zsh-static and dash
    // give Unknown.
    const std::vector<LinuxShellCase> cases = {
        {"bash parent", "bash", {{"SHELL", "/usr/bin/fish"}}, Shell::Bash},
        {"zsh parent", "zsh", {}, Shell::Zsh},
        {"fish parent", "fish", {}, Shell::Fish},
        {"login shell parent", "-bash", {}, Shell::Bash},
        {"pwsh parent", "pwsh", {{"SHELL", "/bin/bash"}}, Shell::PowerShell7},
        {"other parent falls back to SHELL", "sudo", {{"SHELL", "/usr/bin/zsh"}}, Shell::Zsh},
        {"no parent", std::nullopt, {{"SHELL", "/bin/bash"}}, Shell::Bash},
        {"pwsh login shell",
         std::nullopt,
         {{"SHELL", "/opt/microsoft/powershell/7/pwsh"}},
         Shell::PowerShell7},
        {"unrecognised everywhere", "tmux: server", {{"SHELL", "/bin/dash"}}, Shell::Unknown},
        {"nothing known", std::nullopt, {}, Shell::Unknown},
        {"names are exact", "bash5", {{"SHELL", "/bin/zsh-static"}}, Shell::Unknown},
    };
    for (const LinuxShellCase& c : cases) {
        SCOPED_TRACE(c.label);
        const ShellDetection shell = detect_linux_shell(c.parent, env_of(c.env));
        EXPECT_EQ(shell.shell, c.expected);
        // Only PowerShell7 gets the PowerShell dialect; every other result, Unknown included, gets
        // LinuxShell.
        EXPECT_EQ(shell.dialect, c.expected == Shell::PowerShell7 ? CommandDialect::PowerShell
                                                                  : CommandDialect::LinuxShell);
    }
}

TEST(LinuxHost, MicrosoftKernelMeansWsl) {
    LinuxFacts wsl2;
    wsl2.proc_version = "Linux version 5.15.153.1-microsoft-standard-WSL2 (root@1c602f52c2e4)";
    LinuxFacts wsl1;
    wsl1.kernel_osrelease = "4.4.0-19041-Microsoft\n";
    LinuxFacts native;
    native.proc_version = "Linux version 6.1.0-18-amd64 (debian-kernel@lists.debian.org)";
    native.kernel_osrelease = "6.1.0-18-amd64\n";
    // The WSL mark is found in either the version text or the release file, in lower or
    // capitalised case; empty facts give false.
    EXPECT_TRUE(is_wsl_kernel(wsl2));
    EXPECT_TRUE(is_wsl_kernel(wsl1));
    EXPECT_FALSE(is_wsl_kernel(native));
    EXPECT_FALSE(is_wsl_kernel(LinuxFacts{}));
}

TEST(LinuxHost, FirstPackageManagerInPreferenceOrder) {
    // Builds a command lookup from a set; std::less<> lets string_view names be looked up without
    // building a string.
    const auto only = [](std::set<std::string, std::less<>> present) {
        return [present = std::move(present)](std::string_view name) {
            return present.count(name) > 0;
        };
    };
    // Preference shown here: dnf over yum and brew, apk over brew, apt over pacman. brew is still
    // taken alone, while snap and flatpak are never chosen.
    EXPECT_EQ(detect_package_manager(only({"yum", "dnf", "brew"})), "dnf");
    EXPECT_EQ(detect_package_manager(only({"brew", "apk"})), "apk");
    EXPECT_EQ(detect_package_manager(only({"apt", "pacman"})), "apt");
    EXPECT_EQ(detect_package_manager(only({"brew"})), "brew");
    EXPECT_EQ(detect_package_manager(only({"snap", "flatpak"})), std::nullopt);
}

TEST(LinuxHost, RecordFromFacts) {
    LinuxFacts facts;
    facts.proc_version = "Linux version 6.1.0-18-amd64";
    // NAME and VERSION_ID values come back without their quotes.
    facts.os_release = "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n";
    facts.parent_process = "zsh";
    facts.kernel = "6.1.0-18-amd64";
    facts.working_dir = "/home/ana/src";
    facts.systemd = true;
    facts.is_admin = false;
    const Env env = {{"USER", "ana"}, {"PATH", "/usr/bin"}};
    const std::set<std::string, std::less<>> present = {"apt", "git", "dnf"};
    const auto exists = [&](std::string_view name) { return present.count(name) > 0; };

    const PlatformInfo info = detect_linux_platform(env_of(env), facts, exists);
    EXPECT_EQ(info.platform, Platform::Linux);
    EXPECT_EQ(info.distro, "Debian GNU/Linux");
    EXPECT_EQ(info.distro_version, "12");
    EXPECT_EQ(info.kernel, "6.1.0-18-amd64");
    // Only its presence is checked, because nothing in the facts sets its value.
    EXPECT_TRUE(info.architecture.has_value());
    EXPECT_EQ(info.shell, Shell::Zsh);
    EXPECT_EQ(info.command_dialect, CommandDialect::LinuxShell);
    EXPECT_EQ(info.is_admin, false);
    // apt is chosen even though dnf is also present.
    EXPECT_EQ(info.package_manager, "apt");
    EXPECT_EQ(info.systemd, true);
    // docker is absent from the set of commands, while git is present.
    EXPECT_EQ(info.docker, false);
    EXPECT_EQ(info.git, true);
    EXPECT_EQ(info.user, "ana");
    EXPECT_EQ(info.working_dir, "/home/ana/src");
    // Fields that only apply to Windows stay absent on Linux.
    EXPECT_FALSE(info.windows_edition);
    EXPECT_FALSE(info.wsl_available);
}

TEST(LinuxHost, MissingOrBrokenFactsLeaveFieldsAbsentAndTextsValid) {
    LinuxFacts facts;
    // The release file alone marks WSL, so the platform becomes Wsl.
    facts.kernel_osrelease = "5.15.0-microsoft-standard";
    facts.kernel = "6.1\xFF";
    facts.os_release = "NAME=\"Caf\xC3\"\n";
    facts.is_admin = true;
    const auto nothing = [](std::string_view) { return false; };

    const PlatformInfo info = detect_linux_platform(env_of({}), facts, nothing);
    EXPECT_EQ(info.platform, Platform::Wsl);
    // Invalid bytes are replaced, so the kernel and distro texts stay valid UTF-8 instead of being
    // dropped.
    EXPECT_EQ(info.kernel, "6.1\xEF\xBF\xBD");
    EXPECT_EQ(info.distro, "Caf\xEF\xBF\xBD");
    // No VERSION_ID line means no version.
    EXPECT_FALSE(info.distro_version);
    EXPECT_EQ(info.shell, Shell::Unknown);
    EXPECT_EQ(info.is_admin, true);
    EXPECT_FALSE(info.package_manager);
    // systemd keeps the default false from facts, while is_admin is passed through as given.
    EXPECT_EQ(info.systemd, false);
    EXPECT_FALSE(info.user);
    EXPECT_FALSE(info.working_dir);
}

TEST(HostNames, VariantAndWireNames) {
    const std::vector<std::tuple<Platform, std::string, std::string>> platforms = {
        {Platform::Linux, "Linux", "linux"},       {Platform::Windows, "Windows", "windows"},
        {Platform::MacOS, "MacOS", "macos"},       {Platform::Wsl, "Wsl", "wsl"},
        {Platform::Unknown, "Unknown", "unknown"},
    };
    for (const auto& [value, name, wire] : platforms) {
        // Names use the enum's own spelling; wire names are lowercase.
        EXPECT_EQ(platform_name(value), name);
        EXPECT_EQ(platform_wire_name(value), wire);
    }
    const std::vector<std::tuple<Shell, std::string, std::string>> shells = {
        {Shell::Bash, "Bash", "bash"},
        {Shell::Zsh, "Zsh", "zsh"},
        {Shell::Fish, "Fish", "fish"},
        {Shell::PowerShell51, "PowerShell51", "powershell51"},
        {Shell::PowerShell7, "PowerShell7", "powershell7"},
        {Shell::Cmd, "Cmd", "cmd"},
        {Shell::Unknown, "Unknown", "unknown"},
    };
    for (const auto& [value, name, wire] : shells) {
        EXPECT_EQ(shell_name(value), name);
        EXPECT_EQ(shell_wire_name(value), wire);
    }
    EXPECT_EQ(command_dialect_wire_name(CommandDialect::LinuxShell), "linux-shell");
    EXPECT_EQ(command_dialect_wire_name(CommandDialect::PowerShell), "powershell");
    // With no dialect, the wire name is "unknown".
    EXPECT_EQ(command_dialect_wire_name(std::nullopt), "unknown");
}

}  // namespace
}  // namespace velk::core
