/*
 * Sends one question and sorts what comes back: a send failure, a status outside 200-299 with its
 * body text, an unreadable 2xx body and a body that does not decode to an AskResponse each become
 * an AskFailure, and only a decoded answer succeeds.
 */
#include "cli/commands/ask_exchange.hpp"

namespace velk::cli {

Result<core::AskResponse, AskFailure> exchange_ask(const std::string& url,
                                                   const core::AskRequest& request,
                                                   std::chrono::milliseconds timeout) {
    auto response =
        core::http_send(core::http_post_json(url, core::serialize_ask_request(request), timeout));
    if (!response) {
        return Unexpected(AskFailure{AskFailure::Send, response.error(), 0, {}});
    }
    if (!core::http_is_success(response->status)) {
        return Unexpected(
            AskFailure{AskFailure::Status, {}, response->status, core::http_body_text(*response)});
    }
    // Checked only after the status, so a reply that is both non-2xx and unreadable is reported as
    // Status with whatever text http_body_text gives.
    if (response->body_error) {
        return Unexpected(AskFailure{AskFailure::Body, *response->body_error, 0, {}});
    }
    auto answer = core::parse_ask_response(response->body);
    if (!answer) {
        return Unexpected(AskFailure{AskFailure::Body, core::http_decode_error(), 0, {}});
    }
    return std::move(*answer);
}

}  // namespace velk::cli
