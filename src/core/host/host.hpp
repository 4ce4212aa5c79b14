#pragma once

// Host detection: which platform, shell and command dialect velk runs under, and the facts
// about the machine that make suggested commands fit it. The decisions are pure functions of
// the facts they are given, so every rule can be exercised with fake environments; only
// `detect_platform` and `command_exists` probe the real machine.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/env_lookup.hpp"

namespace velk::core {

enum class Platform : std::uint8_t { Linux, Windows, MacOS, Wsl, Unknown };

enum class Shell : std::uint8_t { Bash, Zsh, Fish, PowerShell51, PowerShell7, Cmd, Unknown };

// The command language suggestions must be written in; held as an optional value, absent
// when no dialect was detected.
enum class CommandDialect : std::uint8_t { LinuxShell, PowerShell };

// The host record. Readers show or send an optional field only when it is present.
struct PlatformInfo {
    Platform platform = Platform::Unknown;
    std::optional<std::string> windows_edition;
    std::optional<std::string> distro;
    std::optional<std::string> distro_version;
    std::optional<std::string> kernel;
    std::optional<std::string> architecture;
    Shell shell = Shell::Unknown;
    std::optional<CommandDialect> command_dialect;
    std::optional<bool> wsl_available;
    std::optional<bool> is_admin;
    std::optional<std::string> package_manager;
    std::optional<bool> systemd;
    std::optional<bool> docker;
    std::optional<bool> git;
    std::optional<std::string> user;
    std::optional<std::string> working_dir;

    bool operator==(const PlatformInfo&) const = default;
};

// Describes this host. Never fails: a probe that goes wrong leaves its field absent or false.
// Nothing is cached; every call probes again.
PlatformInfo detect_platform(const EnvLookup& env);

// True when a program called `name` can be run from PATH: searched in process on Linux; on
// Windows `where name` must start and exit with status 0.
bool command_exists(std::string_view name, const EnvLookup& env);

// The variant's own name ("Wsl", "PowerShell51", ...).
std::string_view platform_name(Platform platform);
std::string_view shell_name(Shell shell);

// The names as a request carries them: the variant names lower-cased ("wsl", "powershell51").
std::string platform_wire_name(Platform platform);
std::string shell_wire_name(Shell shell);

// "linux-shell", "powershell", or "unknown" when no dialect was detected.
std::string_view command_dialect_wire_name(std::optional<CommandDialect> dialect);

// --- Shared rules --------------------------------------------------------------------------

// The value of `name` when it is set; a value that is not valid UTF-8 counts as unset and an
// empty value counts as set.
std::optional<std::string> env_text(const EnvLookup& env, std::string_view name);

// USER when set, else USERNAME when set, else absent.
std::optional<std::string> detect_user(const EnvLookup& env);

// The process's current directory as UTF-8, ill-formed sequences replaced by U+FFFD;
// absent when it cannot be read.
std::optional<std::string> current_working_dir();

// --- Windows rules -------------------------------------------------------------------------

// Runs `program` with `arguments`, output captured and discarded, no input; returns its exit
// status, or absent when it cannot be started.
using CommandRunner = std::function<std::optional<int>(const std::string& program,
                                                       const std::vector<std::string>& arguments)>;

struct ShellDetection {
    Shell shell = Shell::Unknown;
    std::optional<CommandDialect> dialect;

    bool operator==(const ShellDetection&) const = default;
};

// Shell from PSVersionTable, then PSModulePath, then PROMPT; Unknown (no dialect) otherwise.
ShellDetection detect_windows_shell(const EnvLookup& env);

// True when `where name` could be started and exited with status 0.
bool windows_command_exists(std::string_view name, const CommandRunner& run);

// The Windows record: platform Windows, architecture "x86_64", shell from the environment,
// WSL/docker/git from `where`, admin from `net session`; children run in that order.
PlatformInfo detect_windows_platform(const EnvLookup& env, const CommandRunner& run,
                                     std::optional<std::string> working_dir);

// --- Linux rules ---------------------------------------------------------------------------

// What the Linux record is made of, as read from the machine.
struct LinuxFacts {
    std::optional<std::string> proc_version;      // text of /proc/version
    std::optional<std::string> kernel_osrelease;  // text of /proc/sys/kernel/osrelease
    std::optional<std::string> os_release;        // text of /etc/os-release
    std::optional<std::string> parent_process;    // executable name of the parent process
    std::optional<std::string> kernel;            // kernel release (uname)
    std::optional<std::string> working_dir;
    bool systemd = false;  // /run/systemd/system exists
    bool is_admin = false;
};

// Reads the facts of this machine.
LinuxFacts read_linux_facts();

// Shell from the parent process's name, else from $SHELL: bash, zsh, fish, pwsh (PowerShell7);
// dialect PowerShell for pwsh, LinuxShell otherwise.
ShellDetection detect_linux_shell(const std::optional<std::string>& parent_process,
                                  const EnvLookup& env);

// True when either kernel text names Microsoft's kernel (WSL 1 and 2).
bool is_wsl_kernel(const LinuxFacts& facts);

// The first of apt, dnf, yum, pacman, zypper, apk, brew that `exists`.
std::optional<std::string> detect_package_manager(
    const std::function<bool(std::string_view)>& exists);

// The Linux record from the facts; programs are looked up through `exists`.
PlatformInfo detect_linux_platform(const EnvLookup& env, const LinuxFacts& facts,
                                   const std::function<bool(std::string_view)>& exists);

}  // namespace velk::core
