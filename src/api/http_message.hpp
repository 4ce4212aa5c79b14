#pragma once

// The request a handler reads and the answer it gives, apart from any HTTP library: header
// values exactly as the client sent them (only the blanks around a value are not part of it).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk::api {

inline constexpr std::string_view k_json_type = "application/json";
inline constexpr std::string_view k_text_type = "text/plain; charset=utf-8";

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string target;  // as sent: the path and any query
    std::string path;    // the target without its query
    HeaderList headers;  // in the order received
    std::string body;

    // The value of the first header called `name` (in any letter case).
    std::optional<std::string_view> header(std::string_view name) const;
    // How many headers are called `name`.
    std::size_t header_count(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::string content_type;  // none when empty
    std::string body;
    HeaderList headers;  // beyond the content type and length
    // The connection ends once the answer is written (the request left bytes unread).
    bool close_connection = false;
};

// True for ASCII text equal but for letter case.
bool equals_ignoring_case(std::string_view a, std::string_view b);

// True when the request announces a body: a non-zero Content-Length, or any Transfer-Encoding.
bool request_has_body(const HttpRequest& request);

// Status 200 with a JSON body.
HttpResponse json_answer(std::string json);

// `status` with a plain-text body.
HttpResponse text_answer(int status, std::string text);

}  // namespace velk::api
