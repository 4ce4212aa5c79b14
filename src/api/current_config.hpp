#pragma once

// Every handler reads the configuration afresh and, as the server never reports a broken
// file, stands in the built-in configuration for any failure.

#include "core/config.hpp"
#include "platform/platform.hpp"

namespace velk::api {

// load_config, or default_config on any ConfigError (dropped without a trace).
core::VelkConfig current_config(const platform::EnvLookup& env);

}  // namespace velk::api
