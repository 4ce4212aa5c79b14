#pragma once

// The server's console log: one logger, `velk_api`, whose levels come from VELK_LOG.

#include <spdlog/logger.h>
#include <memory>

#include "base/env_lookup.hpp"

namespace velk::api {

inline constexpr const char* k_logger_name = "velk_api";

// Creates and registers the `velk_api` logger writing to standard output. Only errors pass
// unless VELK_LOG holds level directives ("info", "velk_api=warn", ...). Lines are coloured
// when standard output is a terminal and NO_COLOR holds no text. Each line carries a UTC time
// stamp, the level, the target and the message, the message in core's one-line visible form
// (control characters and line feeds escaped), so one event is one line. Calling it again replaces
// the earlier logger.
std::shared_ptr<spdlog::logger> install_logger(const EnvLookup& env);

}  // namespace velk::api
