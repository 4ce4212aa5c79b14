#include "api/handlers.hpp"

#include <optional>
#include <string_view>

#include "api/ask.hpp"
#include "api/bodies.hpp"
#include "api/current_config.hpp"
#include "api/extract.hpp"
#include "api/provider_test.hpp"
#include "api/respond.hpp"
#include "api/status.hpp"
#include "core/provider/probe.hpp"

namespace velk::api {

namespace {

std::optional<std::string_view> first_authorization(const httplib::Request& request) {
    const auto range = request.headers.equal_range("Authorization");
    if (range.first == range.second) {
        return std::nullopt;
    }
    return std::string_view(range.first->second);
}

void answer_question(const ServerContext& context, const httplib::Request& request,
                     httplib::Response& response, const httplib::ContentReader& reader,
                     AskRoute route) {
    auto extracted = extract_ask_request(request, reader);
    if (!extracted) {
        respond_refusal(response, extracted.error());
        return;
    }
    core::AskRequest ask = std::move(extracted).value();
    ask.message = wrap_message(route, ask.message);
    const auto answer = handle_ask(first_authorization(request), ask, context.env,
                                   http_provider_clients(context.env), *context.logger);
    respond_json(response, core::serialize_ask_response(answer));
}

}  // namespace

void health_handler(const httplib::Request& request, httplib::Response& response) {
    respond_json(response, serialize_health_response(health_response()), request_has_body(request));
}

void status_handler(const ServerContext& context, const httplib::Request& request,
                    httplib::Response& response) {
    respond_json(response,
                 core::serialize_status_response(status_response(current_config(context.env))),
                 request_has_body(request));
}

void ask_endpoint(const ServerContext& context, const httplib::Request& request,
                  httplib::Response& response, const httplib::ContentReader& reader) {
    answer_question(context, request, response, reader, AskRoute::Ask);
}

void explain_endpoint(const ServerContext& context, const httplib::Request& request,
                      httplib::Response& response, const httplib::ContentReader& reader) {
    answer_question(context, request, response, reader, AskRoute::Explain);
}

void command_endpoint(const ServerContext& context, const httplib::Request& request,
                      httplib::Response& response, const httplib::ContentReader& reader) {
    answer_question(context, request, response, reader, AskRoute::Command);
}

void provider_test_handler(const ServerContext& context, const httplib::Request& request,
                           httplib::Response& response, const httplib::ContentReader& reader) {
    auto extracted = extract_provider_test_request(request, reader);
    if (!extracted) {
        respond_refusal(response, extracted.error());
        return;
    }
    const auto probe = [&context](core::ProviderKind kind, const core::ProviderEntry& entry) {
        return core::probe_provider(kind, entry, context.env);
    };
    respond_json(response, serialize_provider_test_response(
                               test_provider(extracted.value(), context.env, probe)));
}

}  // namespace velk::api
