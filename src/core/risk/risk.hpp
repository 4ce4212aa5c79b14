#pragma once

// Offline risk judgement of a shell command: fixed, known-dangerous fragments per dialect.

#include "core/risk/risk_level.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velk::core {

// Level of the command: the level of the first pattern found, searching Critical, then High,
// then Medium, case-insensitively (full Unicode lower-casing) as a plain substring; Low when
// none occurs. `powershell` picks the PowerShell patterns, otherwise the Linux-shell ones.
// Pure; never fails.
RiskLevel assess_risk(std::string_view command, bool powershell);

// The Spanish warning for the command's level (classified as by `assess_risk`), or nothing when
// the level is Low.
std::optional<std::string> risk_warning(std::string_view command, bool powershell);

// The level's printed name: "Low", "Medium", "High" or "Critical".
std::string_view risk_level_name(RiskLevel level);

}  // namespace velk::core
