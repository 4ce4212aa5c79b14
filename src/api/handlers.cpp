#include "api/handlers.hpp"

#include <optional>
#include <string_view>

#include "api/ask.hpp"
#include "api/bodies.hpp"
#include "api/current_config.hpp"
#include "api/extract.hpp"
#include "api/gate.hpp"
#include "api/provider_test.hpp"
#include "api/status.hpp"
#include "core/provider/probe.hpp"

namespace velk::api {

namespace {

HandlerResult answer_question(const ServerContext& context, const HttpRequest& request,
                              AskRoute route) {
    auto extracted = extract_ask_request(request);
    if (!extracted) {
        return refusal_answer(extracted.error());
    }
    core::AskRequest ask = std::move(extracted).value();
    ask.message = wrap_message(route, ask.message);
    auto prepared = prepare_ask(request.header("Authorization"), ask, context.env, *context.logger);
    if (auto* answer = std::get_if<core::AskResponse>(&prepared)) {
        return json_answer(core::serialize_ask_response(*answer));
    }
    auto call = std::make_shared<const ProviderCall>(std::get<ProviderCall>(std::move(prepared)));
    return BlockingWork{[&context, call] {
                            const auto answer = call_provider(
                                *call, http_provider_clients(context.env), *context.logger);
                            return json_answer(core::serialize_ask_response(answer));
                        },
                        [call](std::string_view reason) {
                            return json_answer(core::serialize_ask_response(
                                provider_error_response(unserved_text(reason), call->message)));
                        }};
}

}  // namespace

std::string unserved_text(std::string_view reason) {
    return "no worker thread could be started: " + std::string(reason);
}

HandlerResult health_handler(const ServerContext&, const HttpRequest&) {
    return json_answer(serialize_health_response(health_response()));
}

HandlerResult status_handler(const ServerContext& context, const HttpRequest&) {
    return json_answer(core::serialize_status_response(
        status_response(current_config(context.env).value_or(core::default_config()))));
}

HandlerResult ask_endpoint(const ServerContext& context, const HttpRequest& request) {
    return answer_question(context, request, AskRoute::Ask);
}

HandlerResult explain_endpoint(const ServerContext& context, const HttpRequest& request) {
    return answer_question(context, request, AskRoute::Explain);
}

HandlerResult command_endpoint(const ServerContext& context, const HttpRequest& request) {
    return answer_question(context, request, AskRoute::Command);
}

HandlerResult provider_test_handler(const ServerContext& context, const HttpRequest& request) {
    auto extracted = extract_provider_test_request(request);
    if (!extracted) {
        return refusal_answer(extracted.error());
    }
    // The probe reports the entry's endpoint, which is the user's own configuration: with the
    // gate on it is no more open than the question routes.
    if (gate_required(context.env) &&
        !passes_gate(request.header("Authorization"), context.env, *context.logger)) {
        return json_answer(
            serialize_provider_test_response(unauthorized_test_response(extracted.value())));
    }
    auto tested = std::make_shared<const ProviderTestRequest>(std::move(extracted).value());
    return BlockingWork{
        [&context, tested] {
            const auto probe = [&context](core::ProviderKind kind,
                                          const core::ProviderEntry& entry) {
                return core::probe_provider(kind, entry, context.env);
            };
            return json_answer(serialize_provider_test_response(
                test_provider(*tested, context.env, probe, *context.logger)));
        },
        [&context, tested](std::string_view reason) {
            const auto unserved =
                [reason](core::ProviderKind,
                         const core::ProviderEntry&) -> Result<bool, core::ProviderError> {
                return Unexpected(core::ProviderError::unreachable(unserved_text(reason)));
            };
            return json_answer(serialize_provider_test_response(
                test_provider(*tested, context.env, unserved, *context.logger)));
        }};
}

}  // namespace velk::api
