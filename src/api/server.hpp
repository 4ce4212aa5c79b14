#pragma once

// velk-api's spine: start-up in its fixed order, then the serve loop over the route table.

#include <ostream>

#include "base/env_lookup.hpp"

namespace velk::api {

// Start-up: logging, the address from VELK_API_HOST and VELK_API_PORT, the bind; then serves
// until the process ends. Returns only when start-up fails, with the exit status 101 after
// writing the reason to `err`.
int serve_api(const EnvLookup& env, std::ostream& err);

}  // namespace velk::api
