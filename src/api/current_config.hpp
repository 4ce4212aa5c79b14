#pragma once

// Every handler reads the configuration afresh and, as the server never reports a broken
// file, stands in the built-in configuration for any failure.

#include "base/env_lookup.hpp"
#include "core/config/config.hpp"

namespace velk::api {

// load_config, or default_config on any ConfigError (dropped without a trace).
core::VelkConfig current_config(const EnvLookup& env);

}  // namespace velk::api
