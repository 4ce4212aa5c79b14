#pragma once

// Writing answers: JSON records with status 200, plain-text refusals, and closing the
// connection when a request body was left unread (its bytes must not be taken for the next
// request on a kept-alive connection).

#include <httplib.h>

#include <string>
#include <string_view>

namespace velk::api {

inline constexpr std::string_view k_json_type = "application/json";
inline constexpr std::string_view k_text_type = "text/plain; charset=utf-8";

// True when the request announces a body: a non-zero Content-Length, or any Transfer-Encoding.
bool request_has_body(const httplib::Request& request);

// Answers `status` with `body` of `content_type`. With `close_connection` the connection is
// closed once the answer is written, and the answer says so.
void respond(httplib::Response& response, int status, std::string body,
             std::string_view content_type, bool close_connection);

// Status 200 with a JSON body.
void respond_json(httplib::Response& response, std::string json, bool close_connection = false);

}  // namespace velk::api
