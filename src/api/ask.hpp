#pragma once

// One question in, one structured answer out: the gate, the configuration, the prompts, and
// the active provider or the built-in answers. Refusals and provider failures are answers too.

#include <functional>
#include <optional>
#include <string_view>

#include <spdlog/logger.h>

#include "base/env_lookup.hpp"
#include "base/result.hpp"
#include "core/config/config.hpp"
#include "core/errors/provider_error.hpp"
#include "core/provider/chat.hpp"
#include "core/wire/records.hpp"

namespace velk::api {

// The model calls the pipeline makes; the real ones go out over HTTP.
struct ProviderClients {
    using Reply = Result<core::AskResponse, core::ProviderError>;
    std::function<Reply(const core::ProviderEntry&, std::string_view system, std::string_view user)>
        gemini;
    std::function<Reply(const core::ProviderEntry&, std::string_view system, std::string_view user,
                        core::ChatFlavor)>
        chat;
};

ProviderClients http_provider_clients(const EnvLookup& env);

// Which of the three question routes asked: explain and command wrap the message first.
enum class AskRoute { Ask, Explain, Command };

// The message as the route hands it on.
std::string wrap_message(AskRoute route, std::string_view message);

// The answer to a request that did not pass the gate.
core::AskResponse unauthorized_response();

// The answer when the provider failed: summary "Error del proveedor al procesar: " and the
// message, and warnings naming the error and the provider test.
core::AskResponse provider_error_response(std::string_view error_text, std::string_view message);

// The whole pipeline for an extracted request. `authorization` is the request's first
// Authorization header, if any. A provider failure is logged as a warning. Never fails.
core::AskResponse handle_ask(std::optional<std::string_view> authorization,
                             const core::AskRequest& request, const EnvLookup& env,
                             const ProviderClients& providers, spdlog::logger& logger);

}  // namespace velk::api
