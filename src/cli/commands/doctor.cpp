/*
 * Builds the doctor report from a detected host record and the configuration in effect, then
 * prints it once. Every row goes through doctor_row, so all labels share the same padding.
 * Optional host facts are left out when absent, and the Windows edition, WSL, Linux-target and
 * admin rows are added only when the platform is Windows. Detection and configuration loading both
 * finish before the single print.
 */
#include "cli/commands/doctor.hpp"

#include <array>
#include <cstdio>

#include "cli/commands/commands.hpp"
#include "cli/commands/provider_entries.hpp"
#include "cli/console.hpp"
#include "core/text/visible_controls.hpp"
#include "platform/environment.hpp"

namespace velk::cli {

namespace {

using fmt::terminal_color;

// Width that the label plus its colon is padded to; a longer label is left unpadded and its value
// simply moves right.
constexpr std::size_t k_label_width = 22;

}  // namespace

std::string doctor_row(std::string_view label, std::string_view value, const Painter& out) {
    std::string padded = std::string(label) + ":";
    // Padding is counted in bytes: "Host OS:" is 8 bytes, so 14 blanks are appended.
    if (padded.size() < k_label_width) {
        padded.append(k_label_width - padded.size(), ' ');
    }
    return "  " + out.paint(padded, look::dim()) + " " + std::string(value) + "\n";
}

std::string doctor_flag_row(std::string_view label, bool flag, const Painter& out) {
    return doctor_row(label,
                      flag ? out.paint("available", look::fg(terminal_color::green))
                           : out.paint("not available", look::fg(terminal_color::red)),
                      out);
}

// Unknown, and any value the switch does not name, fall through to "Unknown".
std::string_view platform_display_text(core::Platform platform) {
    switch (platform) {
        case core::Platform::Linux:
            return "Linux";
        case core::Platform::Windows:
            return "Windows";
        case core::Platform::MacOS:
            return "macOS";
        case core::Platform::Wsl:
            return "WSL 2 (Linux)";
        case core::Platform::Unknown:
            break;
    }
    return "Unknown";
}

std::string_view shell_display_text(core::Shell shell) {
    constexpr std::array<std::string_view, 7> k_texts = {
        "bash", "zsh", "fish", "Windows PowerShell 5.1", "PowerShell 7+", "cmd", "unknown"};
    // Indexes by the enum's underlying value, so the array follows the order of core::Shell's
    // enumerators; any index past the end shows "unknown".
    const auto index = static_cast<std::size_t>(shell);
    return index < k_texts.size() ? k_texts[index] : k_texts.back();
}

std::string doctor_report(const core::PlatformInfo& host, const core::VelkConfig& config,
                          const Painter& out) {
    const bool windows = host.platform == core::Platform::Windows;
    // These give an empty string for an absent fact, so its row is left out instead of showing a
    // blank value.
    const auto text_row = [&out](std::string_view label, const std::optional<std::string>& value) {
        return value ? doctor_row(label, core::make_controls_visible(*value), out) : std::string();
    };
    const auto flag_row = [&out](std::string_view label, std::optional<bool> value) {
        return value ? doctor_flag_row(label, *value, out) : std::string();
    };

    std::string text = "\n" + out.paint("VELK Doctor", look::bold(terminal_color::cyan)) + "\n\n";
    text += doctor_row("Host OS", platform_display_text(host.platform), out);
    if (windows) {
        text += text_row("Windows edition", host.windows_edition);
    }
    // A missing distro version leaves a trailing blank after the distro name.
    if (host.distro) {
        text += doctor_row(
            "Distro",
            core::make_controls_visible(*host.distro + " " + host.distro_version.value_or("")),
            out);
    }
    text += text_row("Kernel", host.kernel);
    text += text_row("Architecture", host.architecture);
    text += doctor_row("Shell", shell_display_text(host.shell), out);
    // Any other dialect adds no row here.
    if (host.command_dialect == core::CommandDialect::PowerShell) {
        text += doctor_flag_row("PowerShell-aware", true, out);
    } else if (host.command_dialect == core::CommandDialect::LinuxShell) {
        text += doctor_row("Command dialect", "Linux shell", out);
    }
    if (windows) {
        text += flag_row("WSL available", host.wsl_available);
        // The Linux-target hint appears only for a Windows host whose dialect is PowerShell.
        if (host.command_dialect == core::CommandDialect::PowerShell) {
            text += doctor_row("Linux target", "use WSL 2 for Linux distro detection", out);
        }
        text += flag_row("Admin rights", host.is_admin);
    }
    text += text_row("Package manager", host.package_manager);
    text += flag_row("Systemd", host.systemd);
    text += flag_row("Docker", host.docker);
    text += flag_row("Git", host.git);
    text += text_row("User", host.user);
    text += text_row("Working dir", host.working_dir);
    text += doctor_row("Provider", core::make_controls_visible(config.provider.active), out);
    // The safety flag reuses the available/not available wording and colours.
    text += doctor_flag_row("Safe mode", config.safety.enabled, out);
    return text + "\n";
}

void doctor_command() {
    const EnvLookup env = platform::process_environment();
    // Detection finishes before anything is printed.
    const core::PlatformInfo host = core::detect_platform(env);
    const core::VelkConfig config = config_or_default(env);
    print_to(stdout, doctor_report(host, config, Painter::for_stdout(env)));
}

}  // namespace velk::cli
