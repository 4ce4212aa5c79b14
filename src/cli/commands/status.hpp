#pragma once

// velk status: the server's version, active provider, its state and safe mode.

#include <string>

#include "core/wire/records.hpp"

namespace velk::cli {

// The plain report for a status answer.
std::string format_status_report(const core::StatusResponse& status);

}  // namespace velk::cli
