#include "api/extract.hpp"

#include <charconv>

namespace velk::api {

namespace {

constexpr std::string_view k_unsupported_type =
    "Expected request with `Content-Type: application/json`";
constexpr std::string_view k_buffer_failed = "Failed to buffer the request body: ";
constexpr std::string_view k_too_long = "length limit exceeded";
constexpr std::string_view k_read_failed = "error reading a body from connection";
constexpr std::string_view k_over_budget =
    "request bodies fill the memory set aside for them; try again later";
constexpr std::string_view k_syntax_failed = "Failed to parse the request body as JSON: ";
constexpr std::string_view k_data_failed =
    "Failed to deserialize the JSON body into the target type: ";

bool is_token_char(char c) {
    if (c >= 'a' && c <= 'z') {
        return true;
    }
    if (c >= 'A' && c <= 'Z') {
        return true;
    }
    if (c >= '0' && c <= '9') {
        return true;
    }
    return std::string_view("!#$&-^_.+").find(c) != std::string_view::npos;
}

bool is_visible_text(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte >= 0x7F) {
            return false;
        }
    }
    return true;
}

// One "chunked" coding, in any letter case, is the only framing besides a length that the
// server reads; a body framed any other way would leave the connection out of step.
bool is_chunked(const HttpRequest& request) {
    const auto coding = request.header("Transfer-Encoding");
    return coding && request.header_count("Transfer-Encoding") == 1 &&
           equals_ignoring_case(*coding, "chunked");
}

}  // namespace

bool is_json_media_type(std::string_view content_type) {
    if (!is_visible_text(content_type)) {
        return false;
    }
    const std::size_t slash = content_type.find('/');
    if (slash == std::string_view::npos) {
        return false;
    }
    const std::string_view type = content_type.substr(0, slash);
    std::string_view rest = content_type.substr(slash + 1);
    std::size_t subtype_end = 0;
    while (subtype_end < rest.size() && is_token_char(rest[subtype_end])) {
        ++subtype_end;
    }
    const std::string_view subtype = rest.substr(0, subtype_end);
    rest.remove_prefix(subtype_end);
    const std::size_t params = rest.find_first_not_of(" \t");
    if (params != std::string_view::npos && rest[params] != ';') {
        return false;
    }
    for (const char c : type) {
        if (!is_token_char(c)) {
            return false;
        }
    }
    if (type.empty() || subtype.empty() || !equals_ignoring_case(type, "application")) {
        return false;
    }
    constexpr std::string_view k_suffix = "+json";
    return equals_ignoring_case(subtype, "json") ||
           (subtype.size() > k_suffix.size() &&
            equals_ignoring_case(subtype.substr(subtype.size() - k_suffix.size()), k_suffix));
}

std::optional<Refusal> refusal_before_body(const HttpRequest& head) {
    const auto content_type = head.header("Content-Type");
    if (!content_type || !is_json_media_type(*content_type)) {
        return Refusal{415, std::string(k_unsupported_type)};
    }
    if (head.header("Transfer-Encoding")) {
        if (is_chunked(head)) {
            return std::nullopt;
        }
        return body_unreadable();
    }
    const auto length_text = head.header("Content-Length");
    if (!length_text) {
        return std::nullopt;
    }
    std::uint64_t length = 0;
    const char* const end = length_text->data() + length_text->size();
    const auto [stop, error] = std::from_chars(length_text->data(), end, length);
    if (error != std::errc() || stop != end) {
        return body_unreadable();
    }
    if (length > k_body_limit) {
        return body_too_long();
    }
    return std::nullopt;
}

Refusal body_too_long() {
    return {413, std::string(k_buffer_failed) + std::string(k_too_long)};
}

Refusal body_unreadable() {
    return {400, std::string(k_buffer_failed) + std::string(k_read_failed)};
}

Refusal body_over_budget() {
    return {503, std::string(k_buffer_failed) + std::string(k_over_budget)};
}

Refusal decode_refusal(const core::DecodeError& error) {
    if (error.kind == core::DecodeErrorKind::Syntax) {
        return {400, std::string(k_syntax_failed) + error.text_with_path()};
    }
    return {422, std::string(k_data_failed) + error.text_with_path()};
}

HttpResponse refusal_answer(const Refusal& refusal) {
    return text_answer(refusal.status, refusal.text);
}

Result<core::AskRequest, Refusal> extract_ask_request(const HttpRequest& request) {
    return extract_json<core::AskRequest>(request, &core::read_ask_request);
}

Result<ProviderTestRequest, Refusal> extract_provider_test_request(const HttpRequest& request) {
    return extract_json<ProviderTestRequest>(request, &read_provider_test_request);
}

}  // namespace velk::api
