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
};

// An absolute-form request target ("http://user@host:8080/path?q"), in its parts.
struct AbsoluteTarget {
    std::string_view scheme;
    std::string_view authority;  // without any user part
    std::string_view path;       // up to the query; "/" when the target names none
};

// The parts of `target` when it is in absolute-form: a scheme (a letter, then letters, digits,
// "+", "-" or "."), "://" and an authority ending at the first "/", "?" or "#"; nothing for any
// other form.
std::optional<AbsoluteTarget> absolute_target(std::string_view target);

// Where a request is routed: the path of its target without the query; in absolute-form with
// the scheme http or https, the path it names, as though it had come in origin-form.
std::string routed_path(std::string_view target);

// True for ASCII text equal but for letter case.
bool equals_ignoring_case(std::string_view a, std::string_view b);

// Status 200 with a JSON body.
HttpResponse json_answer(std::string json);

// `status` with a plain-text body.
HttpResponse text_answer(int status, std::string text);

}  // namespace velk::api
