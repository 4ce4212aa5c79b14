#pragma once

// The process's own environment.

#include "base/env_lookup.hpp"

namespace velk::platform {

// The lookup over this process's own environment.
EnvLookup process_environment();

}  // namespace velk::platform
