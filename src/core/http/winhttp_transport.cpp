// The transport on WinHTTP, the system's own HTTP stack: its TLS and certificate store, its
// proxy settings. The only file that knows it.

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/http/header_text.hpp"
#include "core/http/transport.hpp"

namespace velk::core::transport {

namespace {

bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Blanks, control bytes and bytes beyond ASCII are percent-encoded, as browsers do, rather
// than refused or sent raw.
std::string encode_unsafe(std::string_view text) {
    static constexpr std::string_view k_hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            out += '%';
            out += k_hex[byte >> 4];
            out += k_hex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::string default_port_of(std::string_view scheme) {
    if (scheme == "http") {
        return "80";
    }
    if (scheme == "https") {
        return "443";
    }
    return "";
}

// An absolute address split up; `target` is what the request line carries (path and query).
struct ParsedUrl {
    UrlParts parts;
    std::string target;
};

std::optional<ParsedUrl> parse_absolute(std::string_view url) {
    // Surrounding blanks are no part of an address.
    while (!url.empty() && (url.front() == ' ' || url.front() == '\t')) {
        url.remove_prefix(1);
    }
    while (!url.empty() && (url.back() == ' ' || url.back() == '\t')) {
        url.remove_suffix(1);
    }
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_ascii_alpha(url[0])) {
        return std::nullopt;
    }
    ParsedUrl parsed;
    for (const char c : url.substr(0, colon)) {
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
        parsed.parts.scheme += ascii_lower(c);
    }
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") {
        return std::nullopt;
    }
    rest.remove_prefix(2);
    const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, authority_end);
    std::string_view after = rest.substr(authority_end);
    after = after.substr(0, after.find('#'));

    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view user_info = authority.substr(0, at);
        parsed.parts.user = encode_unsafe(user_info.substr(0, user_info.find(':')));
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = authority.substr(0, close + 1);
        std::string_view tail = authority.substr(close + 1);
        if (!tail.empty()) {
            if (tail.front() != ':') {
                return std::nullopt;
            }
            port = tail.substr(1);
        }
    } else if (const std::size_t port_colon = authority.rfind(':');
               port_colon != std::string_view::npos) {
        host = authority.substr(0, port_colon);
        port = authority.substr(port_colon + 1);
    }
    if (host.empty() || host.find_first_of(" \t\r\n<>\\^`{|}\"") != std::string_view::npos) {
        return std::nullopt;
    }
    for (const char c : host) {
        parsed.parts.host += ascii_lower(c);
    }
    const std::string scheme_default = default_port_of(parsed.parts.scheme);
    if (!port.empty()) {
        if (!std::all_of(port.begin(), port.end(), is_ascii_digit)) {
            return std::nullopt;
        }
        std::size_t first = port.find_first_not_of('0');
        std::string digits(first == std::string_view::npos ? "0" : port.substr(first));
        if (digits.size() > 5 || std::stoul(digits) > 65535) {
            return std::nullopt;
        }
        parsed.parts.port = digits;
        parsed.parts.default_port = digits == scheme_default;
    } else {
        parsed.parts.port = scheme_default;
        parsed.parts.default_port = true;
    }
    const std::size_t query = after.find('?');
    std::string_view path = after.substr(0, query);
    parsed.parts.path = path.empty() ? "/" : encode_unsafe(path);
    parsed.target = parsed.parts.path;
    if (query != std::string_view::npos) {
        parsed.target += encode_unsafe(after.substr(query));
    }
    return parsed;
}

// Removes "." and ".." segments from an absolute path, as a browser resolving a link does.
std::string remove_dot_segments(std::string_view path) {
    std::vector<std::string_view> kept;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        const bool last = end == path.size();
        if (segment == "..") {
            if (!kept.empty()) {
                kept.pop_back();
            }
            if (last) {
                kept.emplace_back();
            }
        } else if (segment == ".") {
            if (last) {
                kept.emplace_back();
            }
        } else {
            kept.push_back(segment);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string_view segment : kept) {
        out += '/';
        out += segment;
    }
    return out.empty() ? "/" : out;
}

// The Location of a redirect against the address that gave it.
std::optional<std::string> resolve_location(const ParsedUrl& base, std::string_view location) {
    if (location.empty()) {
        return std::nullopt;
    }
    if (parse_absolute(location)) {
        return std::string(location);
    }
    const UrlParts& parts = base.parts;
    std::string origin = parts.scheme + "://" + parts.host;
    if (!parts.default_port) {
        origin += ":" + parts.port;
    }
    if (location.substr(0, 2) == "//") {
        return parts.scheme + ":" + std::string(location);
    }
    std::string_view reference = location.substr(0, location.find('#'));
    const std::size_t query = reference.find('?');
    std::string_view reference_path = reference.substr(0, query);
    std::string_view reference_query =
        query == std::string_view::npos ? std::string_view() : reference.substr(query);
    std::string path;
    if (reference_path.empty()) {
        path = parts.path;
        if (reference_query.empty()) {
            const std::size_t base_query = base.target.find('?');
            if (base_query != std::string::npos) {
                reference_query = std::string_view(base.target).substr(base_query);
            }
        }
    } else if (reference_path.front() == '/') {
        path = std::string(reference_path);
    } else {
        path = parts.path.substr(0, parts.path.rfind('/') + 1) + std::string(reference_path);
    }
    return origin + remove_dot_segments(path) + std::string(reference_query);
}

struct InternetCloser {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

// Header bytes travel as they are: each byte becomes one wide character below U+0100, which
// the stack writes back as that byte.
std::wstring widen_bytes(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (const char c : text) {
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
    return wide;
}

std::string narrow_bytes(std::wstring_view text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (const wchar_t c : text) {
        narrow.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    }
    return narrow;
}

std::optional<std::wstring> query_header(HINTERNET request, DWORD which) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
        return std::nullopt;
    }
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    value.resize(size / sizeof(wchar_t));
    return value;
}

// What is left of a hop's budget. Every blocking call of the hop is bounded by the stack's
// own time-outs, set to what is left before the call: the handle is only ever closed by the
// thread that uses it, once no call runs on it.
class HopClock {
public:
    explicit HopClock(std::optional<std::chrono::milliseconds> budget)
        : m_budget(budget), m_started(std::chrono::steady_clock::now()) {}

    bool spent() const { return m_budget && std::chrono::steady_clock::now() >= end(); }

    // Bounds the next calls on `request` (sending, waiting for the head, reading the body) by
    // the time left; without a budget they wait as long as it takes.
    void bound(HINTERNET request) const {
        int millis = 0;  // no limit, to the stack
        if (m_budget) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end() - std::chrono::steady_clock::now());
            millis = static_cast<int>(
                std::clamp<std::int64_t>(left.count(), 1, std::int64_t{0x7FFFFFFF}));
        }
        WinHttpSetTimeouts(request, millis, millis, millis, millis);
        // The wait for the reply head has a time-out of its own that the others do not set.
        if (m_budget) {
            auto head_wait = static_cast<DWORD>(millis);
            WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_wait,
                             sizeof(head_wait));
        }
    }

private:
    std::chrono::steady_clock::time_point end() const { return m_started + *m_budget; }

    std::optional<std::chrono::milliseconds> m_budget;
    std::chrono::steady_clock::time_point m_started;
};

// The cause of a failed step in the words the other transport uses for it.
std::string cause_of(DWORD error) {
    switch (error) {
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return "Connection refused";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return "Could not resolve host";
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return "Connection reset";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            return "Invalid server response";
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
            return "SSL certificate problem (WinHTTP error " + std::to_string(error) + ")";
        default:
            return "WinHTTP error " + std::to_string(error);
    }
}

HopError failure_of(DWORD error) {
    switch (error) {
        case ERROR_WINHTTP_TIMEOUT:
            return {HopFailure::Timeout, ""};
        case ERROR_WINHTTP_INVALID_URL:
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
            return {HopFailure::InvalidRequest, ""};
        default:
            return {HopFailure::Send, cause_of(error)};
    }
}

Internet open_session(const Hop& hop) {
    const std::wstring agent = widen_bytes(hop.user_agent);
    if (hop.direct) {
        return Internet(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    }
    // The system's proxy settings, automatic configuration included; older stacks know only the
    // settings saved for WinHTTP itself.
    HINTERNET session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (session == nullptr) {
        session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                              WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    }
    return Internet(session);
}

struct Exchange {
    HINTERNET request;
    HopReply reply;
    bool head_complete = false;
};

// Sends the request and reads the head; the error code of the failing step otherwise.
DWORD send_and_read_head(const Hop& hop, const HopClock& clock, Exchange& exchange) {
    HINTERNET request = exchange.request;
    for (const HttpHeader& header : hop.headers) {
        const std::wstring line =
            widen_bytes(header.name) + L": " + widen_bytes(header.value) + L"\r\n";
        // Told to replace, the stack removes a header whose new value is empty instead of
        // sending it empty.
        const DWORD how = header.value.empty()
                              ? WINHTTP_ADDREQ_FLAG_ADD
                              : WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE;
        if (!WinHttpAddRequestHeaders(request, line.c_str(), static_cast<DWORD>(line.size()),
                                      how)) {
            return GetLastError();
        }
    }
    if (hop.body.size() > 0xFFFFFFFFU) {
        return ERROR_WINHTTP_INVALID_URL;
    }
    const auto body_size = static_cast<DWORD>(hop.body.size());
    void* body = body_size == 0 ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(hop.body.data());
    clock.bound(request);
    if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, body_size, body_size,
                            0)) {
        return GetLastError();
    }
    clock.bound(request);
    if (!WinHttpReceiveResponse(request, nullptr)) {
        return GetLastError();
    }
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return GetLastError();
    }
    exchange.head_complete = true;
    exchange.reply.status = static_cast<int>(status);
    if (auto type = query_header(request, WINHTTP_QUERY_CONTENT_TYPE)) {
        exchange.reply.content_type = std::string(trim_header_blanks(narrow_bytes(*type)));
    }
    return ERROR_SUCCESS;
}

// Reads the body whole; false when the connection failed or the budget ran out before its end,
// or the body grew past `limit` (then `too_long` is set and the rest is never read).
bool read_body(HINTERNET request, const HopClock& clock, std::size_t limit, std::string& body,
               bool& too_long) {
    std::array<char, std::size_t{64} * 1024> chunk{};
    for (;;) {
        DWORD got = 0;
        if (clock.spent()) {
            return false;
        }
        clock.bound(request);
        if (!WinHttpReadData(request, chunk.data(), static_cast<DWORD>(chunk.size()), &got)) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (got > limit - body.size()) {
            too_long = true;
            return false;
        }
        body.append(chunk.data(), got);
    }
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view url) {
    auto parsed = parse_absolute(url);
    if (!parsed) {
        return std::nullopt;
    }
    return std::move(parsed->parts);
}

Result<HopReply, HopError> send_hop(const Hop& hop,
                                    std::optional<std::chrono::milliseconds> budget) {
    const std::optional<ParsedUrl> url = parse_absolute(hop.url);
    if (!url) {
        return Unexpected(HopError{HopFailure::InvalidRequest, ""});
    }
    const Internet session = open_session(hop);
    if (!session) {
        return Unexpected(failure_of(GetLastError()));
    }
    const HopClock clock(budget);
    std::string host = url->parts.host;
    if (host.size() > 1 && host.front() == '[') {
        host = host.substr(1, std::min(host.find('%'), host.size() - 1) - 1);
    }
    const Internet connection(
        WinHttpConnect(session.get(), widen_bytes(host).c_str(),
                       static_cast<INTERNET_PORT>(std::stoul(url->parts.port)), 0));
    if (!connection) {
        return Unexpected(failure_of(GetLastError()));
    }
    const bool secure = url->parts.scheme == "https";
    const Internet request(WinHttpOpenRequest(
        connection.get(), hop.method == HttpMethod::Post ? L"POST" : L"GET",
        widen_bytes(url->target).c_str(), nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
        WINHTTP_FLAG_ESCAPE_DISABLE | (secure ? WINHTTP_FLAG_SECURE : 0)));
    if (!request) {
        return Unexpected(failure_of(GetLastError()));
    }
    // Redirects are the client's to follow (it drops the keys when the host changes), and
    // nothing is kept between calls.
    DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof(redirects));
    DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof(features));

    Exchange exchange{request.get(), {}, false};
    const DWORD head_error = send_and_read_head(hop, clock, exchange);
    bool body_complete = false;
    if (head_error == ERROR_SUCCESS) {
        body_complete =
            hop.head_only || read_body(request.get(), clock, hop.body_limit, exchange.reply.body,
                                       exchange.reply.body_too_long);
        if (body_complete && exchange.reply.status >= 300 && exchange.reply.status < 400) {
            if (auto location = query_header(request.get(), WINHTTP_QUERY_LOCATION)) {
                exchange.reply.location = resolve_location(*url, narrow_bytes(*location));
            }
        }
    }
    if (!exchange.head_complete) {
        // The stack's own time-outs end a wait with texts of their choosing; once the budget is
        // spent, any failure is the time-out.
        return Unexpected(clock.spent() ? HopError{HopFailure::Timeout, ""}
                                        : failure_of(head_error));
    }
    exchange.reply.body_incomplete = !body_complete;
    return std::move(exchange.reply);
}

}  // namespace velk::core::transport
