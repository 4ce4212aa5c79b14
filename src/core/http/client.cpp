#include "core/http/client.hpp"

#include <curl/curl.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/text/utf8.hpp"

namespace velk::core {

namespace {

constexpr int k_max_redirects = 10;
// Beyond this a time-out is no limit at all; it also keeps deadline arithmetic from overflowing.
constexpr std::chrono::milliseconds k_unbounded_timeout = std::chrono::hours(24 * 365 * 100);

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    void operator()(char* text) const { curl_free(text); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlDeleter>;
using CurlText = std::unique_ptr<char, CurlDeleter>;

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The shown form of an address that does not parse: without query and fragment, and without
// the password of a "user:password@" before the host.
std::string rough_display_url(std::string_view url) {
    std::string shown(url.substr(0, url.find_first_of("?#")));
    size_t scheme = shown.find("://");
    size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    size_t end = std::min(shown.find('/', start), shown.size());
    size_t at = shown.rfind('@', end);
    if (at != std::string::npos && at >= start && at < end) {
        size_t colon = shown.find(':', start);
        if (colon < at) {
            shown.erase(colon, at - colon);
        }
    }
    return shown;
}

CurlUrl parse_url(const std::string& url) {
    CurlUrl parsed(curl_url());
    // Blanks and bytes beyond ASCII (a model name, say) are percent-encoded, as browsers do,
    // rather than refused or sent raw.
    constexpr unsigned int k_flags = CURLU_ALLOW_SPACE | CURLU_URLENCODE;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), k_flags) != CURLUE_OK) {
        return nullptr;
    }
    return parsed;
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    CurlText owned(raw);
    return std::string(owned.get());
}

bool is_web_scheme(CURLU* url) {
    auto scheme = url_part(url, CURLUPART_SCHEME);
    return scheme && (*scheme == "http" || *scheme == "https");
}

// Scheme, host and port decide whether a redirect stays with the server the request was meant
// for; a change of scheme alone (https to http) would send a key in the clear.
std::string origin_of(CURLU* url) {
    return url_part(url, CURLUPART_SCHEME).value_or("") + "://" +
           url_part(url, CURLUPART_HOST).value_or("") + ":" +
           url_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
}

HttpError error_for(HttpErrorKind kind, std::string_view description, std::string_view url) {
    return HttpError{kind, std::string(description) + " for url (" + http_display_url(url) + ")"};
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

struct Exchange {
    std::string body;
    std::string content_type;
    bool head_complete = false;
    long head_status = 0;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    static_cast<Exchange*>(user)->body.append(data, size * count);
    return size * count;
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// Sees every header line of every reply on the connection, interim (1xx) heads included; the
// head counts as complete at the blank line that ends a final head.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    std::string_view line(data, size * count);
    if (starts_with_ci(line, "HTTP/")) {
        exchange->content_type.clear();
        auto blank = line.find(' ');
        exchange->head_status = blank == std::string_view::npos
                                    ? 0
                                    : std::atol(std::string(line.substr(blank + 1)).c_str());
    } else if (starts_with_ci(line, "content-type:")) {
        exchange->content_type = std::string(trim_blanks(line.substr(13)));
    } else if (trim_blanks(line).empty() && exchange->head_status >= 200) {
        exchange->head_complete = true;
    }
    return size * count;
}

struct Hop {
    std::string url;
    HttpMethod method;
    std::string body;
    std::vector<HttpHeader> headers;
};

struct HopResult {
    HttpResponse response;
    std::optional<std::string> redirect_to;
};

Result<HopResult, HttpError> send_hop(const Hop& hop,
                                      std::optional<std::chrono::milliseconds> budget) {
    CurlUrl url = parse_url(hop.url);
    if (!url || !is_web_scheme(url.get())) {
        return Unexpected(
            error_for(HttpErrorKind::InvalidRequest, "error building request", hop.url));
    }
    CurlList header_list;
    auto add_header = [&header_list](const std::string& line) {
        curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
        if (grown != nullptr) {
            header_list.release();
            header_list.reset(grown);
        }
        return grown != nullptr;
    };
    for (const HttpHeader& header : hop.headers) {
        if (!is_valid_header(header)) {
            return Unexpected(
                error_for(HttpErrorKind::InvalidRequest, "error building request", hop.url));
        }
        // "Name:" alone would tell libcurl to drop the header; "Name;" sends it empty.
        add_header(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
    }
    // libcurl would otherwise hold large bodies back waiting for a 100 Continue.
    add_header("Expect:");

    CurlHandle curl(curl_easy_init());
    if (!curl) {
        return Unexpected(error_for(HttpErrorKind::Send, "error sending request", hop.url));
    }
    Exchange exchange;
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_CURLU, url.get());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // A proxy's CONNECT reply is not the server's head.
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
    if (budget) {
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(budget->count()));
    }
    if (hop.method == HttpMethod::Post) {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, hop.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(hop.body.size()));
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }

    CURLcode code = curl_easy_perform(handle);
    HopResult result;
    if (code != CURLE_OK && !exchange.head_complete) {
        switch (code) {
            case CURLE_OPERATION_TIMEDOUT:
                return Unexpected(
                    error_for(HttpErrorKind::Timeout, "error sending request", hop.url));
            case CURLE_URL_MALFORMAT:
                return Unexpected(
                    error_for(HttpErrorKind::InvalidRequest, "error building request", hop.url));
            default:
                // CURLE_UNSUPPORTED_PROTOCOL included: the scheme was checked above, so here it
                // means a peer whose answer is not HTTP at all.
                return Unexpected(error_for(HttpErrorKind::Send, "error sending request", hop.url));
        }
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    result.response.status = static_cast<int>(status);
    result.response.content_type = std::move(exchange.content_type);
    result.response.body = std::move(exchange.body);
    if (code != CURLE_OK) {
        result.response.body_error =
            error_for(HttpErrorKind::BodyRead, "error reading response body", hop.url);
        return result;
    }
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
        char* location = nullptr;
        curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
        // Without a usable Location the redirect is the final reply, as it stands.
        if (location != nullptr) {
            result.redirect_to = std::string(location);
        }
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

// Moves the request on to the redirect's target with the method rules that browsers follow.
Result<void, HttpError> follow(Hop& hop, int status, const std::string& target) {
    CurlUrl from = parse_url(hop.url);
    CurlUrl to = parse_url(target);
    if (target.empty() || !from || !to || !is_web_scheme(to.get())) {
        return Unexpected(error_for(HttpErrorKind::Redirect, "error following redirect", hop.url));
    }
    if (origin_of(from.get()) != origin_of(to.get())) {
        std::erase_if(hop.headers, [](const HttpHeader& header) { return header.sensitive; });
    }
    bool becomes_get =
        status == 303 || ((status == 301 || status == 302) && hop.method == HttpMethod::Post);
    if (becomes_get) {
        hop.method = HttpMethod::Get;
        hop.body.clear();
        std::erase_if(hop.headers, [](const HttpHeader& header) {
            return starts_with_ci(header.name, "content-");
        });
    }
    hop.url = target;
    return {};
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

HttpError http_decode_error() {
    return HttpError{HttpErrorKind::Decode, "error decoding response body"};
}

Result<HttpResponse, HttpError> http_send(const HttpRequest& request) {
    init_curl_once();
    std::optional<Clock::time_point> deadline;
    if (request.timeout && *request.timeout < k_unbounded_timeout) {
        deadline = Clock::now() + *request.timeout;
    }
    Hop hop{request.url, request.method, request.body, request.headers};
    for (int redirects = 0;; ++redirects) {
        auto budget = remaining(deadline);
        if (budget && budget->count() == 0) {
            return Unexpected(error_for(HttpErrorKind::Timeout, "error sending request", hop.url));
        }
        auto result = send_hop(hop, budget);
        if (!result) {
            return Unexpected(std::move(result).error());
        }
        if (!result->redirect_to) {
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
        std::string_view parameter = trim_blanks(rest.substr(0, end));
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

std::optional<std::string> convert_to_utf8(const std::string& charset, std::string_view bytes) {
    if (bytes.size() > static_cast<size_t>(INT32_MAX / 4)) {
        return std::nullopt;
    }
    auto length = static_cast<int32_t>(bytes.size());
    // No legacy charset takes more than three UTF-8 bytes per input byte.
    std::string out(bytes.size() * 3 + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t written = ucnv_convert("UTF-8", charset.c_str(), out.data(),
                                   static_cast<int32_t>(out.size()), bytes.data(), length, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    out.resize(static_cast<size_t>(written));
    return out;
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

std::string http_display_url(std::string_view url) {
    CurlUrl parsed = parse_url(std::string(url));
    if (!parsed) {
        return rough_display_url(url);
    }
    curl_url_set(parsed.get(), CURLUPART_QUERY, nullptr, 0);
    curl_url_set(parsed.get(), CURLUPART_FRAGMENT, nullptr, 0);
    curl_url_set(parsed.get(), CURLUPART_PASSWORD, nullptr, 0);
    return url_part(parsed.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT)
        .value_or(rough_display_url(url));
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
