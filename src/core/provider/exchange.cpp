#include "core/provider/exchange.hpp"

#include "core/provider/reply_parser.hpp"

namespace velk::core {

Result<std::string, ProviderError> provider_exchange(const HttpRequest& request) {
    auto response = http_send(request);
    if (!response) {
        return Unexpected(ProviderError::unreachable(std::move(response).error().text));
    }
    if (!http_is_success(response->status)) {
        return Unexpected(ProviderError::request_failed(
            "HTTP " + http_status_line(response->status) + ": " + http_body_text(*response)));
    }
    if (response->body_error) {
        return Unexpected(ProviderError::invalid_response(std::move(response->body_error->text)));
    }
    return std::move(response->body);
}

Result<AskResponse, ProviderError> ask_provider(const HttpRequest& request,
                                                const ReplyTextReader& reply_text) {
    auto body = provider_exchange(request);
    if (!body) {
        return Unexpected(std::move(body).error());
    }
    auto text = reply_text(*body);
    if (!text) {
        return Unexpected(ProviderError::invalid_response(http_decode_error().text));
    }
    return parse_model_reply(*text);
}

}  // namespace velk::core
