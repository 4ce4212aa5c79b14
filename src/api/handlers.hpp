#pragma once

// The six route handlers. Each builds what it needs from the request, the environment and the
// configuration file, and answers with status 200 and a JSON body; a body that cannot be
// extracted gets its plain-text refusal instead.

#include <memory>

#include <httplib.h>
#include <spdlog/logger.h>

#include "base/env_lookup.hpp"

namespace velk::api {

// What every handler works with; nothing in it changes while serving.
struct ServerContext {
    EnvLookup env;
    std::shared_ptr<spdlog::logger> logger;
};

// GET /health: the fixed health record; reads nothing.
void health_handler(const httplib::Request& request, httplib::Response& response);

// GET /v1/status: the version, the active provider and the safety switch of the configuration
// (the built-in configuration when the file is unusable).
void status_handler(const ServerContext& context, const httplib::Request& request,
                    httplib::Response& response);

// POST /v1/ask, /v1/explain and /v1/command: the question as sent, or wrapped in the route's
// template, through the ask pipeline.
void ask_endpoint(const ServerContext& context, const httplib::Request& request,
                  httplib::Response& response, const httplib::ContentReader& reader);
void explain_endpoint(const ServerContext& context, const httplib::Request& request,
                      httplib::Response& response, const httplib::ContentReader& reader);
void command_endpoint(const ServerContext& context, const httplib::Request& request,
                      httplib::Response& response, const httplib::ContentReader& reader);

// POST /v1/provider/test: probes the named provider entry, else the active one.
void provider_test_handler(const ServerContext& context, const httplib::Request& request,
                           httplib::Response& response, const httplib::ContentReader& reader);

}  // namespace velk::api
