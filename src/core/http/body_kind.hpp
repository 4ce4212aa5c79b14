#pragma once

// What a reply body holds when it is not the JSON the caller asked for, named so that an error
// says what came (a captive portal's page, a stream sent to a plain request, a compressed body)
// rather than only that it did not decode.

#include <optional>
#include <string_view>

namespace velk::core {

// "no body" (empty or only white space), "a gzip body", "an HTML page", "an event stream" or
// "bytes that are not UTF-8"; absent for any other body. Only the start of the body is looked
// at, except for the UTF-8 check.
std::optional<std::string_view> body_kind(std::string_view body);

// True when the body is an HTML page, by its content type or by its first bytes.
bool is_html_body(std::string_view content_type, std::string_view body);

// The body without a leading UTF-8 byte-order mark.
std::string_view without_byte_order_mark(std::string_view body);

}  // namespace velk::core
