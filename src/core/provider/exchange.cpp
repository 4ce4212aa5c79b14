#include "core/provider/exchange.hpp"

#include "core/http/body_kind.hpp"
#include "core/http/html_text.hpp"
#include "core/provider/reply_parser.hpp"
#include "core/secrets/masking.hpp"

namespace velk::core {

namespace {

// However long the body of an error reply, this much of its text goes into the error.
constexpr std::size_t k_error_text_limit = 4096;
// An error page says what matters in its title or first words; the rest is layout.
constexpr std::size_t k_error_page_text_limit = 300;

// The first `limit` bytes of UTF-8 `text`, cut before a code point that would not fit whole.
std::string utf8_prefix(std::string text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) {
        --end;
    }
    text.resize(end);
    return text;
}

// A provider that echoes the key it was sent must not see it logged or answered.
std::string without_key(std::string text, std::string_view key) {
    return mask_known_secret(std::move(text), key);
}

// What a provider says in an error, cut to the kept length and with the key masked first, so
// that no piece of it is left at the cut.
std::string provider_says(std::string text, std::string_view key) {
    return utf8_prefix(without_key(std::move(text), key), k_error_text_limit);
}

// What an error reply's body says. Only a bounded start of the body is decoded: enough bytes, in
// any charset, for the kept text and a key that runs past it.
std::string error_body_text(HttpResponse& response, std::string_view key) {
    const std::size_t decoded = 4 * (k_error_text_limit + key.size());
    if (response.body.size() > decoded) {
        response.body.resize(decoded);
    }
    std::string text = without_key(http_body_text(response), key);
    if (is_html_body(response.content_type, text)) {
        text = html_text(text, k_error_page_text_limit);
    }
    return provider_says(std::move(text), key);
}

// What a redirect on the way changed, for a request that then failed: the usual cause of a 405
// or a 401 from an endpoint that has moved.
std::string redirect_note(const std::optional<HttpRedirect>& redirect) {
    if (!redirect) {
        return {};
    }
    std::string note =
        " (a " + std::to_string(redirect->status) + " redirect to " + redirect->target;
    if (redirect->became_get) {
        note += " turned the POST into a GET";
    } else {
        note += ", another origin, where the key is not sent";
    }
    return note + "; set the endpoint to that address)";
}

}  // namespace

Result<std::string, ProviderError> provider_exchange(const HttpRequest& request,
                                                     std::string_view key) {
    auto response = http_send(request);
    if (!response) {
        return Unexpected(
            ProviderError::unreachable(without_key(std::move(response).error().text, key)));
    }
    const auto& body_error = response->body_error;
    if (body_error && body_error->kind == HttpErrorKind::BodyTooLong) {
        return Unexpected(ProviderError::invalid_response(without_key(body_error->text, key)));
    }
    if (!http_is_success(response->status)) {
        return Unexpected(ProviderError::request_failed(
            "HTTP " + http_status_line(response->status) + ": " + error_body_text(*response, key) +
            without_key(redirect_note(response->redirect), key)));
    }
    if (body_error) {
        return Unexpected(ProviderError::invalid_response(without_key(body_error->text, key)));
    }
    return std::move(response->body);
}

Result<AskResponse, ProviderError> ask_provider(const HttpRequest& request,
                                                const ReplyTextReader& reply_text,
                                                std::string_view key) {
    auto body = provider_exchange(request, key);
    if (!body) {
        return Unexpected(std::move(body).error());
    }
    auto text = reply_text(without_byte_order_mark(*body));
    if (!text) {
        return Unexpected(
            ProviderError::invalid_response(provider_says(std::move(text).error(), key)));
    }
    return parse_model_reply(*text);
}

}  // namespace velk::core
