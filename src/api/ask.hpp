#pragma once

// One question in, one structured answer out: the gate, the configuration, the prompts, and
// the active provider or the built-in answers. Refusals and provider failures are answers too.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <spdlog/fwd.h>

#include "api/prompts.hpp"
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

// The answer when the configuration file is there but cannot be used (unreadable, or another
// user could have written it): summary "Error de configuracion al procesar: " and the message,
// and warnings with the error's text, which names the file and the fix.
core::AskResponse config_error_response(std::string_view error_text, std::string_view message);

// A question for the active provider, with everything the call needs.
struct ProviderCall {
    core::ProviderEntry entry;
    std::string_view label;                // starts the warning line of a failure
    std::optional<core::ChatFlavor> chat;  // absent: Gemini
    Prompts prompts;
    std::string message;
};

// The pipeline up to the provider: the gate, the configuration and the choice of provider.
// Gives the finished answer (the refusal, a built-in answer) or the call still to make, which
// is the only step that may wait on the network. An untrusted credentials file, and a
// configuration file that cannot be used, is logged as an error.
std::variant<core::AskResponse, ProviderCall> prepare_ask(
    std::optional<std::string_view> authorization, const core::AskRequest& request,
    const EnvLookup& env, spdlog::logger& logger);

// Makes the call; a failure is logged as a warning and answered as an error answer.
core::AskResponse call_provider(const ProviderCall& call, const ProviderClients& providers,
                                spdlog::logger& logger);

// The whole pipeline for an extracted request. `authorization` is the request's first
// Authorization header, if any. A provider failure is logged as a warning. Never fails.
core::AskResponse handle_ask(std::optional<std::string_view> authorization,
                             const core::AskRequest& request, const EnvLookup& env,
                             const ProviderClients& providers, spdlog::logger& logger);

}  // namespace velk::api
