#pragma once

// velk-api's spine: start-up in its fixed order, the route table with its handlers, and the
// serve loop.

#include <ostream>

#include <httplib.h>

#include "api/handlers.hpp"
#include "base/env_lookup.hpp"

namespace velk::api {

// Registers the six routes, in table order, and the 404/405 answers for everything else.
void install_routes(httplib::Server& server, const ServerContext& context);

// Start-up: logging, the address from VELK_API_HOST and VELK_API_PORT, the routes, the bind;
// then serves until the process ends. Returns only when start-up fails, with the exit status
// 101 after writing the reason to `err`.
int serve_api(const EnvLookup& env, std::ostream& err);

}  // namespace velk::api
