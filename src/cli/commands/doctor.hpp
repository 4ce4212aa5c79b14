#pragma once

// velk doctor: what the client knows about this host and the configuration in effect, one
// labelled row per known fact. Read-only; it contacts nothing.

#include <string>
#include <string_view>

#include "cli/style.hpp"
#include "core/config/config.hpp"
#include "core/host/host.hpp"

namespace velk::cli {

// One row: two blanks, the label and its colon dimmed and padded to 22 visible characters, a
// blank, the value and a line end.
std::string doctor_row(std::string_view label, std::string_view value, const Painter& out);

// A row whose value is "available" (green) or "not available" (red).
std::string doctor_flag_row(std::string_view label, bool flag, const Painter& out);

// The display texts of the platform ("WSL 2 (Linux)", "macOS", ...) and the shell
// ("Windows PowerShell 5.1", "PowerShell 7+", ...).
std::string_view platform_display_text(core::Platform platform);
std::string_view shell_display_text(core::Shell shell);

// The whole report: header, the host rows that the record fills (Windows-only rows only for a
// Windows host), the active provider and safe mode, a final empty line.
std::string doctor_report(const core::PlatformInfo& host, const core::VelkConfig& config,
                          const Painter& out);

}  // namespace velk::cli
