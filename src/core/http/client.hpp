#pragma once

// The one outbound HTTP client of both programs. Every call builds a fresh client and drops it
// when it returns, so nothing (connection, cookie, proxy decision) is shared between calls.
// The interface is kept small on purpose: the system's own HTTP stack can stand behind it on
// platforms where libcurl is not the natural choice.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace velk::core {

enum class HttpMethod { Get, Post };

struct HttpHeader {
    std::string name;
    std::string value;
    // A sensitive header (a key, a token) is never sent on to another host when a redirect
    // leads there.
    bool sensitive = false;
};

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    std::vector<HttpHeader> headers;
    std::string body;
    // Budget for the whole exchange, from the start of the request until the body has been
    // read, redirects included. Absent: no limit. Zero: fails at once with a time-out.
    std::optional<std::chrono::milliseconds> timeout;
    // Only the status is wanted: the transfer ends when the final head is in, whatever body
    // follows (or stalls), and the response's body is empty.
    bool head_only = false;
};

// The longest reply body the client reads; a longer one ends the transfer at this size and
// is reported as a BodyTooLong read failure.
inline constexpr std::size_t k_http_body_limit = std::size_t{16} * 1024 * 1024;

// A GET request without headers or body.
HttpRequest http_get(std::string url, std::optional<std::chrono::milliseconds> timeout);

// A POST request whose body is JSON (content type "application/json").
HttpRequest http_post_json(std::string url, std::string body,
                           std::optional<std::chrono::milliseconds> timeout);

enum class HttpErrorKind {
    // The time-out elapsed before the reply head arrived.
    Timeout,
    // No reply head: connection refused or reset, name not resolved, TLS failure.
    Send,
    // A redirect could not be followed (too many, or a location that is no usable address).
    Redirect,
    // The request could not be built: an address that does not parse, a header that cannot be
    // sent as it stands.
    InvalidRequest,
    // The head arrived but the body could not be read whole (also a time-out while reading).
    BodyRead,
    // The body was longer than k_http_body_limit.
    BodyTooLong,
    // The body was read but does not decode as the record the caller expects.
    Decode,
};

// A failed exchange. `text` is the description shown to users, for example
// "error sending request for url (http://127.0.0.1:8080/v1/ask): Connection refused" (the cause
// the transport gives, when it gives one, after ": "). Addresses in it never
// carry their query, fragment or password (core::mask_url), so no key placed there can leak
// into a log or an answer.
struct HttpError {
    HttpErrorKind kind = HttpErrorKind::Send;
    std::string text;
};

// The error callers report when a body they read does not decode: "error decoding response body".
HttpError http_decode_error();

// The same for `body`, followed by ": " and what came instead when the body is one of the kinds
// that body_kind names ("error decoding response body: an HTML page").
HttpError http_decode_error(std::string_view body);

// A redirect followed on the way that changed what reached the final server.
struct HttpRedirect {
    int status = 0;
    // Where it pointed, as mask_url shows it.
    std::string target;
    // A 301, 302 or 303 turned the POST into a GET without its body.
    bool became_get = false;
    // It led to another origin, where the sensitive headers (the key) were not sent.
    bool left_sensitive_headers = false;
};

struct HttpResponse {
    int status = 0;
    // The Content-Type header as received; empty when there was none.
    std::string content_type;
    // The raw bytes of the body.
    std::string body;
    // Set when the head arrived but reading the body failed (kind BodyRead or BodyTooLong);
    // `body` then holds whatever arrived before the failure and should not be trusted.
    std::optional<HttpError> body_error;
    // The first redirect on the way that changed what was sent, when one did.
    std::optional<HttpRedirect> redirect;
};

// Names the program in the User-Agent header of every request from now on: "<product>/<version>"
// ("velk-api/0.1.0"), since gateways behind some CDNs refuse requests without one. Called once at
// start-up, before any request is sent; until then requests say "velk/<version>".
void set_http_user_agent(std::string_view product);

// True for an address of this machine: "localhost" and its subdomains, 127.0.0.0/8, ::1 and the
// IPv4-mapped loopback addresses. The host as UrlParts gives it, IPv6 in brackets.
bool is_loopback_host(std::string_view host);

// Sends one request with a client of its own and waits for the reply, following up to ten
// redirects. A loopback address is always asked directly: the proxy that the environment or the
// system names for other hosts never sees a request (and its key) meant for this machine. Fails
// when no final reply head arrived; a failure while reading the body is reported in the response's
// `body_error` instead, so callers still see the status.
Result<HttpResponse, HttpError> http_send(const HttpRequest& request);

// The body as UTF-8 text, decoded from the charset named in the content type (UTF-8 when none is
// named, when the header is not plain visible ASCII, or when the name is unknown). Malformed
// sequences become U+FFFD. An unreadable body (body_error set) gives the empty text.
std::string http_body_text(const HttpResponse& response);

// The status as code and standard reason phrase, "429 Too Many Requests"; a code without a
// standard phrase reads "599 <unknown status code>".
std::string http_status_line(int status);

// True for 200 to 299.
constexpr bool http_is_success(int status) {
    return status >= 200 && status <= 299;
}

// A time-out of whole seconds from a setting's text: an optional single "+" followed by one or
// more ASCII digits that fit an unsigned 64-bit number; anything else (absent included) gives
// `fallback_seconds`. Values too large for the clock saturate to the longest time-out.
std::chrono::milliseconds timeout_from_setting(const std::optional<std::string>& text,
                                               std::uint64_t fallback_seconds);

}  // namespace velk::core
