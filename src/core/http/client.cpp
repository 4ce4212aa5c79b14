#include "core/http/client.hpp"

#include <algorithm>
#include <array>
#include <climits>

#include "base/version.hpp"
#include "core/http/address_masking.hpp"
#include "core/http/body_kind.hpp"
#include "core/http/charset.hpp"
#include "core/http/header_text.hpp"
#include "core/http/transport.hpp"
#include "core/text/utf8.hpp"

namespace velk::core {

namespace {

constexpr int k_max_redirects = 10;
// Beyond this a time-out is no limit at all; it also keeps deadline arithmetic from overflowing.
constexpr std::chrono::milliseconds k_unbounded_timeout = std::chrono::hours(24 * 365 * 100);

// The parts of an address the client will send to: http and https only.
std::optional<transport::UrlParts> web_url(std::string_view url) {
    auto parts = transport::parse_url(url);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https")) {
        return std::nullopt;
    }
    return parts;
}

// Scheme, host and port decide whether a redirect stays with the server the request was meant
// for; a change of scheme alone (https to http) would send a key in the clear.
bool same_origin(const transport::UrlParts& a, const transport::UrlParts& b) {
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

HttpError error_for(HttpErrorKind kind, std::string_view description, std::string_view url,
                    std::string_view cause = {}) {
    std::string text = std::string(description) + " for url (" + mask_url(url) + ")";
    if (!cause.empty()) {
        text.append(": ").append(cause);
    }
    return HttpError{kind, std::move(text)};
}

std::string& user_agent() {
    static std::string agent = "velk/" + std::string(k_version);
    return agent;
}

bool is_token_char(unsigned char c) {
    static constexpr std::string_view k_specials = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           k_specials.find(static_cast<char>(c)) != std::string_view::npos;
}

// A value with a line break or another control byte would let one header smuggle in others.
bool is_valid_header(const HttpHeader& header) {
    if (header.name.empty() || !std::all_of(header.name.begin(), header.name.end(),
                                            [](char c) { return is_token_char(c); })) {
        return false;
    }
    return std::all_of(header.value.begin(), header.value.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
    });
}

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct HopResult {
    HttpResponse response;
    std::optional<std::string> redirect_to;
};

Result<HopResult, HttpError> checked_hop(transport::Hop& hop,
                                         std::optional<std::chrono::milliseconds> budget) {
    auto invalid = [&hop] {
        return error_for(HttpErrorKind::InvalidRequest, "error building request", hop.url);
    };
    const auto parts = web_url(hop.url);
    if (!parts || !std::all_of(hop.headers.begin(), hop.headers.end(), is_valid_header)) {
        return Unexpected(invalid());
    }
    hop.direct = is_loopback_host(parts->host);
    auto reply = transport::send_hop(hop, budget);
    if (!reply) {
        const transport::HopError& error = reply.error();
        switch (error.failure) {
            case transport::HopFailure::Timeout:
                return Unexpected(
                    error_for(HttpErrorKind::Timeout, "error sending request", hop.url));
            case transport::HopFailure::InvalidRequest:
                return Unexpected(invalid());
            case transport::HopFailure::Send:
                break;
        }
        return Unexpected(
            error_for(HttpErrorKind::Send, "error sending request", hop.url, error.cause));
    }
    HopResult result;
    result.response.status = reply->status;
    result.response.content_type = std::move(reply->content_type);
    result.response.body = std::move(reply->body);
    if (reply->body_too_long) {
        result.response.body_error =
            error_for(HttpErrorKind::BodyTooLong, "response body longer than 16 MiB", hop.url);
        return result;
    }
    if (reply->body_incomplete) {
        result.response.body_error =
            error_for(HttpErrorKind::BodyRead, "error reading response body", hop.url);
        return result;
    }
    // Without a usable Location the redirect is the final reply, as it stands.
    if (is_redirect(reply->status)) {
        result.redirect_to = std::move(reply->location);
    }
    return result;
}

using Clock = std::chrono::steady_clock;

std::optional<std::chrono::milliseconds> remaining(std::optional<Clock::time_point> deadline) {
    if (!deadline) {
        return std::nullopt;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

// Moves the request on to the redirect's target with the method rules that browsers follow;
// returns what the move changed.
Result<HttpRedirect, HttpError> follow(transport::Hop& hop, int status, const std::string& target) {
    auto from = web_url(hop.url);
    auto to = web_url(target);
    if (target.empty() || !from || !to) {
        return Unexpected(error_for(HttpErrorKind::Redirect, "error following redirect", hop.url));
    }
    HttpRedirect moved{status, mask_url(target), false, false};
    if (!same_origin(*from, *to)) {
        moved.left_sensitive_headers = std::erase_if(hop.headers, [](const HttpHeader& header) {
                                           return header.sensitive;
                                       }) > 0;
    }
    moved.became_get =
        status == 303 || ((status == 301 || status == 302) && hop.method == HttpMethod::Post);
    if (moved.became_get) {
        hop.method = HttpMethod::Get;
        hop.body.clear();
        std::erase_if(hop.headers, [](const HttpHeader& header) {
            return starts_with_ci(header.name, "content-");
        });
    }
    hop.url = target;
    return moved;
}

}  // namespace

HttpRequest http_get(std::string url, std::optional<std::chrono::milliseconds> timeout) {
    HttpRequest request;
    request.url = std::move(url);
    request.timeout = timeout;
    return request;
}

HttpRequest http_post_json(std::string url, std::string body,
                           std::optional<std::chrono::milliseconds> timeout) {
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = std::move(url);
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = std::move(body);
    request.timeout = timeout;
    return request;
}

void set_http_user_agent(std::string_view product) {
    user_agent() = std::string(product) + "/" + std::string(k_version);
}

bool is_loopback_host(std::string_view host) {
    std::string lowered;
    for (const char c : host) {
        lowered += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::string_view name = lowered;
    if (name.ends_with('.')) {
        name.remove_suffix(1);
    }
    if (name == "localhost" || name.ends_with(".localhost") || name == "[::1]") {
        return true;
    }
    if (name.starts_with("[::ffff:")) {
        name = name.substr(8, name.size() - 9);
    }
    // A dotted address whose first part is 127.
    if (!name.starts_with("127.")) {
        return false;
    }
    int parts = 2;
    for (const char c : name.substr(4)) {
        if (c == '.') {
            ++parts;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return parts == 4;
}

HttpError http_decode_error() {
    return HttpError{HttpErrorKind::Decode, "error decoding response body"};
}

HttpError http_decode_error(std::string_view body) {
    HttpError error = http_decode_error();
    if (const auto kind = body_kind(body)) {
        error.text.append(": ").append(*kind);
    }
    return error;
}

Result<HttpResponse, HttpError> http_send(const HttpRequest& request) {
    std::optional<Clock::time_point> deadline;
    if (request.timeout && *request.timeout < k_unbounded_timeout) {
        deadline = Clock::now() + *request.timeout;
    }
    transport::Hop hop{request.url,       request.method,    request.body, request.headers,
                       request.head_only, k_http_body_limit, false,        user_agent()};
    std::optional<HttpRedirect> changed_on_the_way;
    for (int redirects = 0;; ++redirects) {
        auto budget = remaining(deadline);
        if (budget && budget->count() == 0) {
            return Unexpected(error_for(HttpErrorKind::Timeout, "error sending request", hop.url));
        }
        auto result = checked_hop(hop, budget);
        if (!result) {
            return Unexpected(std::move(result).error());
        }
        if (!result->redirect_to) {
            result->response.redirect = std::move(changed_on_the_way);
            return std::move(result->response);
        }
        if (redirects == k_max_redirects) {
            return Unexpected(
                error_for(HttpErrorKind::Redirect, "error following redirect", hop.url));
        }
        auto moved = follow(hop, result->response.status, *result->redirect_to);
        if (!moved) {
            return Unexpected(std::move(moved).error());
        }
        if (!changed_on_the_way && (moved->became_get || moved->left_sensitive_headers)) {
            changed_on_the_way = std::move(*moved);
        }
    }
}

namespace {

std::string charset_of(std::string_view content_type) {
    bool visible_ascii = std::all_of(content_type.begin(), content_type.end(),
                                     [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
    if (!visible_ascii) {
        return {};
    }
    size_t start = content_type.find(';');
    while (start != std::string_view::npos) {
        std::string_view rest = content_type.substr(start + 1);
        size_t end = rest.find(';');
        std::string_view parameter = trim_header_blanks(rest.substr(0, end));
        if (starts_with_ci(parameter, "charset=")) {
            std::string_view value = parameter.substr(8);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            return std::string(value);
        }
        start = end == std::string_view::npos ? end : start + 1 + end;
    }
    return {};
}

bool is_utf8_name(std::string_view name) {
    return starts_with_ci(name, "utf-8") && name.size() == 5;
}

}  // namespace

std::string http_body_text(const HttpResponse& response) {
    if (response.body_error) {
        return {};
    }
    std::string charset = charset_of(response.content_type);
    if (charset.empty() || is_utf8_name(charset) ||
        (starts_with_ci(charset, "utf8") && charset.size() == 4)) {
        return to_valid_utf8(response.body);
    }
    return convert_to_utf8(charset, response.body).value_or(to_valid_utf8(response.body));
}

std::string http_status_line(int status) {
    static constexpr auto k_phrases = std::to_array<std::pair<int, std::string_view>>({
        {100, "Continue"},
        {101, "Switching Protocols"},
        {102, "Processing"},
        {103, "Early Hints"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status"},
        {208, "Already Reported"},
        {226, "IM Used"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    });
    auto found = std::find_if(k_phrases.begin(), k_phrases.end(),
                              [status](const auto& entry) { return entry.first == status; });
    std::string_view phrase = found == k_phrases.end() ? "<unknown status code>" : found->second;
    return std::to_string(status) + " " + std::string(phrase);
}

std::chrono::milliseconds timeout_from_setting(const std::optional<std::string>& text,
                                               std::uint64_t fallback_seconds) {
    auto to_millis = [](std::uint64_t seconds) {
        constexpr auto k_max_seconds =
            static_cast<std::uint64_t>(std::chrono::milliseconds::max().count() / 1000);
        return seconds > k_max_seconds
                   ? std::chrono::milliseconds::max()
                   : std::chrono::milliseconds(static_cast<std::int64_t>(seconds) * 1000);
    };
    if (!text) {
        return to_millis(fallback_seconds);
    }
    std::string_view digits = *text;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return to_millis(fallback_seconds);
    }
    std::uint64_t seconds = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return to_millis(fallback_seconds);
        }
        auto digit = static_cast<std::uint64_t>(c - '0');
        if (seconds > (UINT64_MAX - digit) / 10) {
            return to_millis(fallback_seconds);
        }
        seconds = seconds * 10 + digit;
    }
    return to_millis(seconds);
}

}  // namespace velk::core
