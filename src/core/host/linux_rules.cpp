/*
 * Builds the Linux or WSL host record from facts read once from the machine, so the deciding rules
 * also run on fake facts, environments and program lookups. read_linux_facts gathers kernel texts,
 * os-release, the parent process, elevation and the working directory through the platform layer.
 * detect_linux_platform then derives platform, distribution, shell, dialect, package manager and
 * tool presence from those facts, the environment and the `exists` callback. Distribution and
 * kernel texts pass through to_valid_utf8 before they enter the record.
 */
#include "core/host/host.hpp"
#include "platform/folders.hpp"
#include "platform/system_facts.hpp"

#include <array>
#include <utility>

#include "core/host/os_release.hpp"
#include "core/host/shell_names.hpp"
#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"

namespace velk::core {

namespace {

// The processor architecture this program was built for; absent for one we do not name.
std::optional<std::string> build_architecture() {
#if defined(__x86_64__) || defined(_M_X64)
    // Fixed at compile time from the target's predefined macros, so a 32-bit x86 build reports
    // "x86" even on a 64-bit machine.
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "aarch64";
#elif defined(__arm__)
    return "arm";
#elif defined(__i386__) || defined(_M_IX86)
    return "x86";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#elif defined(__powerpc64__)
    return "powerpc64";
#elif defined(__s390x__)
    return "s390x";
#else
    return std::nullopt;
#endif
}

std::optional<Shell> shell_from_program(std::string_view program) {
    // Only the last path part counts: "/usr/bin/zsh" becomes "zsh", and "-bash" becomes "bash".
    if (const std::size_t slash = program.rfind('/'); slash != std::string_view::npos) {
        program.remove_prefix(slash + 1);
    }
    if (!program.empty() && program.front() == '-') {  // a login shell's argv[0]
        program.remove_prefix(1);
    }
    return shell_of_program(program);
}

bool mentions_microsoft(const std::optional<std::string>& text) {
    // An absent text never marks WSL.
    if (!text) {
        return false;
    }
    return to_lower(*text).find("microsoft") != std::string::npos;
}

std::optional<std::string> valid_text(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    return to_valid_utf8(*text);
}

}  // namespace

LinuxFacts read_linux_facts() {
    LinuxFacts facts;
    platform::SystemTexts texts = platform::read_system_texts();
    facts.proc_version = std::move(texts.kernel_version);
    facts.kernel_osrelease = std::move(texts.kernel_osrelease);
    facts.os_release = std::move(texts.os_release);
    // Every machine read happens here, so detect_linux_platform touches the host only through
    // `env` and `exists`.
    facts.parent_process = platform::parent_process_name();
    facts.kernel = platform::kernel_release();
    facts.working_dir = current_working_dir();
    facts.systemd = texts.systemd;
    facts.is_admin = platform::is_elevated();
    return facts;
}

ShellDetection detect_linux_shell(const std::optional<std::string>& parent_process,
                                  const EnvLookup& env) {
    std::optional<Shell> shell;
    if (parent_process) {
        shell = shell_from_program(*parent_process);
    }
    // $SHELL is consulted only when the parent name is absent or shell_from_program returns
    // nothing for it.
    if (!shell) {
        if (auto login_shell = env_text(env, "SHELL")) {
            shell = shell_from_program(*login_shell);
        }
    }
    // With neither source the shell is Unknown, yet the dialect is still LinuxShell and never
    // absent.
    const Shell found = shell.value_or(Shell::Unknown);
    // Whatever the shell, a Linux host takes Linux commands unless the user lives in pwsh.
    return {found,
            found == Shell::PowerShell7 ? CommandDialect::PowerShell : CommandDialect::LinuxShell};
}

bool is_wsl_kernel(const LinuxFacts& facts) {
    // Either text is enough, so WSL is still recognised when only one of the two files could be
    // read.
    return mentions_microsoft(facts.proc_version) || mentions_microsoft(facts.kernel_osrelease);
}

std::optional<std::string> detect_package_manager(
    const std::function<bool(std::string_view)>& exists) {
    constexpr std::array<std::string_view, 7> k_managers = {"apt",    "dnf", "yum", "pacman",
                                                            "zypper", "apk", "brew"};
    // The order is the priority: a host with both dnf and yum reports dnf, and checks stop at the
    // first hit.
    for (const std::string_view manager : k_managers) {
        if (exists(manager)) {
            return std::string(manager);
        }
    }
    return std::nullopt;
}

PlatformInfo detect_linux_platform(const EnvLookup& env, const LinuxFacts& facts,
                                   const std::function<bool(std::string_view)>& exists) {
    PlatformInfo info;
    // Apart from this value, a WSL record is built exactly like a Linux one.
    info.platform = is_wsl_kernel(facts) ? Platform::Wsl : Platform::Linux;
    if (facts.os_release) {
        // Distribution fields stay absent when os-release could not be read.
        OsRelease release = parse_os_release(*facts.os_release);
        info.distro = valid_text(release.name);
        info.distro_version = valid_text(release.version);
    }
    info.kernel = valid_text(facts.kernel);
    info.architecture = build_architecture();
    const ShellDetection shell = detect_linux_shell(facts.parent_process, env);
    info.shell = shell.shell;
    info.command_dialect = shell.dialect;
    // These flags are always set in a Linux record, while wsl_available and windows_edition are
    // never set here.
    info.is_admin = facts.is_admin;
    info.package_manager = detect_package_manager(exists);
    info.systemd = facts.systemd;
    info.docker = exists("docker");
    info.git = exists("git");
    info.user = detect_user(env);
    info.working_dir = facts.working_dir;
    return info;
}

}  // namespace velk::core
