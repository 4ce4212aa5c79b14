#pragma once

// The six route handlers. Each builds what it needs from the request, the environment and the
// configuration file, and answers with status 200 and a JSON body; a body that cannot be
// extracted gets its plain-text refusal instead. Work that may block (a provider call, a
// probe) is handed back to the server to run away from its network threads.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <spdlog/fwd.h>

#include "api/http_message.hpp"
#include "base/env_lookup.hpp"

namespace velk::api {

// What every handler works with; nothing in it changes while serving.
struct ServerContext {
    EnvLookup env;
    std::shared_ptr<spdlog::logger> logger;
};

// Work that may wait on the network or a slow peer, and the answer it ends in.
struct BlockingWork {
    std::function<HttpResponse()> run;
    // The answer when no worker can be had to run it; `reason` is the system's.
    std::function<HttpResponse(std::string_view reason)> refused;
};

// A handler's outcome: the answer, or the blocking work that makes it.
using HandlerResult = std::variant<HttpResponse, BlockingWork>;

// Why blocking work got no worker: the text its refusal answers with and the log shows.
std::string unserved_text(std::string_view reason);

// GET /health: the fixed health record; reads nothing.
HandlerResult health_handler(const ServerContext& context, const HttpRequest& request);

// GET /v1/status: the version, the active provider and the safety switch of the configuration
// (the built-in configuration when the file is unusable).
HandlerResult status_handler(const ServerContext& context, const HttpRequest& request);

// POST /v1/ask, /v1/explain and /v1/command: the question as sent, or wrapped in the route's
// template, through the ask pipeline. Answers from the built-in table come at once; a question
// for a provider is blocking work.
HandlerResult ask_endpoint(const ServerContext& context, const HttpRequest& request);
HandlerResult explain_endpoint(const ServerContext& context, const HttpRequest& request);
HandlerResult command_endpoint(const ServerContext& context, const HttpRequest& request);

// POST /v1/provider/test: probes the named provider entry, else the active one.
HandlerResult provider_test_handler(const ServerContext& context, const HttpRequest& request);

}  // namespace velk::api
