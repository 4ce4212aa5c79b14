/*
 * Implements velk explain in two steps: it prints a block worked out locally, then hands a fixed
 * question that wraps the command to run_ask. The local block shows the command with its control
 * characters made visible, a risk warning when there is one, the assessed risk level and the
 * dialect. The dialect is decided once from the detected platform, and the same flag feeds the
 * local risk checks and the ask call, so both treat the command as PowerShell or as Linux shell
 * alike.
 */
#include "cli/commands/explain.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "cli/commands/commands.hpp"
#include "cli/console.hpp"
#include "core/risk/risk.hpp"
#include "core/text/visible_controls.hpp"
#include "platform/environment.hpp"

namespace velk::cli {

std::string explain_question(const std::string& command) {
    return "Explica este comando en detalle: " + command;
}

bool host_uses_powershell(const core::PlatformInfo& host) {
    return host.command_dialect == core::CommandDialect::PowerShell;
}

std::string format_explain_block(const std::string& command, bool powershell,
                                 const Painter& painter) {
    using fmt::terminal_color;
    // The command is passed through make_controls_visible for display only, so escape or control
    // bytes in it are shown rather than acted on by the terminal. explain_question sends the
    // command unchanged.
    std::string text = fmt::format("\n{}\n\n  {} {}\n",
                                   painter.paint("VELK Explain", look::bold(terminal_color::cyan)),
                                   painter.paint("Comando:", look::dim()),
                                   painter.paint(core::make_controls_visible(command),
                                                 look::fg(terminal_color::bright_white)));
    // The warning section is added only when risk_warning returns a value. The risk line below is
    // printed in every case.
    if (auto warning = core::risk_warning(command, powershell)) {
        text += fmt::format("\n  {} {}\n",
                            painter.paint("ADVERTENCIA:", look::bold(terminal_color::red)),
                            painter.paint(*warning, look::fg(terminal_color::yellow)));
    }
    text += fmt::format("  {} {}\n  {} {}\n\n", painter.paint("Riesgo local:", look::dim()),
                        core::risk_level_name(core::assess_risk(command, powershell)),
                        painter.paint("Dialecto:", look::dim()),
                        powershell ? "PowerShell" : "Linux shell");
    return text;
}

void run_explain(const std::string& command) {
    const EnvLookup env = platform::process_environment();
    const bool powershell = host_uses_powershell(core::detect_platform(env));
    const std::string block = format_explain_block(command, powershell, Painter::for_stdout(env));
    // The local block is printed before run_ask is called, so it appears first whatever the ask
    // then does.
    print_to(stdout, block);
    run_ask(OutputMode::normal(), explain_question(command), powershell);
}

}  // namespace velk::cli
