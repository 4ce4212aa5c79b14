#pragma once

// velk explain: a local risk judgement of the command, printed at once, then the server's
// explanation.

#include <string>

#include "cli/style.hpp"
#include "core/host/host.hpp"

namespace velk::cli {

// The question sent for a command.
std::string explain_question(const std::string& command);

// The local block printed before asking: header, the command, the warning when there is one,
// the local risk and the dialect assumed.
std::string format_explain_block(const std::string& command, bool powershell,
                                 const Painter& painter);

// Whether the host's commands are PowerShell: only a detected PowerShell dialect says so.
bool host_uses_powershell(const core::PlatformInfo& host);

}  // namespace velk::cli
