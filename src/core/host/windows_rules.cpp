#include "core/host/host.hpp"

namespace velk::core {

ShellDetection detect_windows_shell(const EnvLookup& env) {
    if (auto version = env_text(env, "PSVersionTable")) {
        const bool windows_powershell = version->find("5.1") != std::string::npos;
        return {windows_powershell ? Shell::PowerShell51 : Shell::PowerShell7,
                CommandDialect::PowerShell};
    }
    if (auto modules = env_text(env, "PSModulePath")) {
        const bool core_powershell = modules->find("PowerShell\\7") != std::string::npos;
        return {core_powershell ? Shell::PowerShell7 : Shell::PowerShell51,
                CommandDialect::PowerShell};
    }
    if (env_text(env, "PROMPT")) {
        return {Shell::Cmd, CommandDialect::PowerShell};
    }
    return {Shell::Unknown, std::nullopt};
}

bool windows_command_exists(std::string_view name, const CommandRunner& run) {
    const std::optional<int> status = run("where", {std::string(name)});
    return status.has_value() && *status == 0;
}

PlatformInfo detect_windows_platform(const EnvLookup& env, const CommandRunner& run,
                                     std::optional<std::string> working_dir) {
    PlatformInfo info;
    const ShellDetection shell = detect_windows_shell(env);
    info.shell = shell.shell;
    info.command_dialect = shell.dialect;
    info.architecture = "x86_64";
    info.platform = Platform::Windows;
    info.user = detect_user(env);
    info.working_dir = std::move(working_dir);
    info.wsl_available = windows_command_exists("wsl", run);
    info.windows_edition = env_text(env, "OS");
    // Listing the server's sessions succeeds only for an administrator.
    const std::optional<int> sessions = run("net", {"session"});
    info.is_admin = sessions.has_value() && *sessions == 0;
    info.docker = windows_command_exists("docker", run);
    info.git = windows_command_exists("git", run);
    return info;
}

}  // namespace velk::core
