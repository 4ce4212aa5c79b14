#pragma once

// Every handler reads the configuration afresh. No file, or one that cannot be parsed, stands
// the built-in configuration in; a file that is there but cannot be read, or that another user
// could have written, is never replaced by it: a question would then go where no one chose.

#include <string>

#include "base/env_lookup.hpp"
#include "base/result.hpp"
#include "core/config/config.hpp"

namespace velk::api {

// load_config, or default_config when the folder cannot be determined or the file cannot be
// parsed; fails with the message of a Read error ("failed to read config: " and why, naming the
// path and what to run where another user could have written it).
Result<core::VelkConfig, std::string> current_config(const EnvLookup& env);

}  // namespace velk::api
