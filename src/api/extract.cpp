#include "api/extract.hpp"

#include <charconv>

#include "api/respond.hpp"

namespace velk::api {

namespace {

constexpr std::string_view k_unsupported_type =
    "Expected request with `Content-Type: application/json`";
constexpr std::string_view k_buffer_failed = "Failed to buffer the request body: ";
constexpr std::string_view k_too_long = "length limit exceeded";
constexpr std::string_view k_read_failed = "error reading a body from connection";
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

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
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

// The framework reads one transfer coding, "chunked" alone, in any letter case; a body framed
// any other way cannot be read, and the next request on the connection could not be found.
bool is_chunked(const httplib::Request& request) {
    return equals_ignoring_case(request.get_header_value("Transfer-Encoding"), "chunked");
}

bool has_unreadable_framing(const httplib::Request& request) {
    return request.has_header("Transfer-Encoding") && !is_chunked(request);
}

Refusal read_failed() {
    return {400, std::string(k_buffer_failed) + std::string(k_read_failed), true};
}

Refusal too_long(bool body_left_unread) {
    return {413, std::string(k_buffer_failed) + std::string(k_too_long), body_left_unread};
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

std::optional<Refusal> refusal_before_body(const httplib::Request& request,
                                           std::size_t length_limit) {
    if (!request.has_header("Content-Type") ||
        !is_json_media_type(request.get_header_value("Content-Type"))) {
        return Refusal{415, std::string(k_unsupported_type), request_has_body(request)};
    }
    if (has_unreadable_framing(request)) {
        return read_failed();
    }
    if (is_chunked(request)) {
        return std::nullopt;
    }
    const std::string length_text = request.get_header_value("Content-Length");
    if (length_text.empty()) {
        return std::nullopt;
    }
    std::uint64_t length = 0;
    const auto [end, error] =
        std::from_chars(length_text.data(), length_text.data() + length_text.size(), length);
    if (error != std::errc() || end != length_text.data() + length_text.size()) {
        return read_failed();
    }
    if (length > length_limit) {
        return too_long(true);
    }
    return std::nullopt;
}

Result<std::string, Refusal> read_json_body(const httplib::Request& request,
                                            const httplib::ContentReader& reader) {
    if (auto refusal = refusal_before_body(request, k_drain_limit)) {
        return Unexpected(std::move(*refusal));
    }
    // Without a length or chunked framing a request has no body.
    if (!is_chunked(request) && !request_has_body(request)) {
        return std::string();
    }
    // Past the limit the rest is read and dropped, up to the drain limit, so that a client
    // still sending its body is not cut off before it reads the refusal.
    std::string body;
    std::size_t received = 0;
    const bool complete = reader([&](const char* data, std::size_t size) {
        received += size;
        if (received <= k_body_limit) {
            body.append(data, size);
            return true;
        }
        body.clear();
        return received <= k_drain_limit;
    });
    if (received > k_body_limit) {
        return Unexpected(too_long(!complete));
    }
    if (!complete) {
        return Unexpected(read_failed());
    }
    return body;
}

Refusal decode_refusal(const core::DecodeError& error) {
    if (error.kind == core::DecodeErrorKind::Syntax) {
        return {400, std::string(k_syntax_failed) + error.text_with_path(), false};
    }
    return {422, std::string(k_data_failed) + error.text_with_path(), false};
}

Result<core::AskRequest, Refusal> extract_ask_request(const httplib::Request& request,
                                                      const httplib::ContentReader& reader) {
    return extract_json<core::AskRequest>(request, reader, &core::read_ask_request);
}

Result<ProviderTestRequest, Refusal> extract_provider_test_request(
    const httplib::Request& request, const httplib::ContentReader& reader) {
    return extract_json<ProviderTestRequest>(request, reader, &read_provider_test_request);
}

void respond_refusal(httplib::Response& response, const Refusal& refusal) {
    respond(response, refusal.status, refusal.text, k_text_type, refusal.body_left_unread);
}

}  // namespace velk::api
