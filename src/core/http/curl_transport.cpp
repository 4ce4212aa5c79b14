// The transport on libcurl: the only file that knows it.

#include <curl/curl.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "core/http/header_text.hpp"
#include "core/http/transport.hpp"
#include "platform/environment.hpp"

namespace velk::core::transport {

namespace {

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

CurlUrl parse_curl_url(std::string_view url) {
    CurlUrl parsed(curl_url());
    // Blanks and bytes beyond ASCII (a model name, say) are percent-encoded, as browsers do,
    // rather than refused or sent raw.
    constexpr unsigned int k_flags = CURLU_ALLOW_SPACE | CURLU_URLENCODE;
    if (!parsed ||
        curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), k_flags) != CURLUE_OK) {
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

struct Exchange {
    std::size_t body_limit = 0;
    bool head_only = false;
    std::string body;
    std::string content_type;
    bool head_complete = false;
    bool body_too_long = false;
    long head_status = 0;
};

// Taking less than was given ends the transfer: at the limit, the rest is never read.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    const std::size_t given = size * count;
    if (given > exchange->body_limit - exchange->body.size()) {
        exchange->body_too_long = true;
        return 0;
    }
    exchange->body.append(data, given);
    return given;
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
        exchange->content_type = std::string(trim_header_blanks(line.substr(13)));
    } else if (trim_header_blanks(line).empty() && exchange->head_status >= 200) {
        exchange->head_complete = true;
        if (exchange->head_only) {
            return 0;
        }
    }
    return size * count;
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view url) {
    CurlUrl parsed = parse_curl_url(url);
    if (!parsed) {
        return std::nullopt;
    }
    auto scheme = url_part(parsed.get(), CURLUPART_SCHEME);
    auto host = url_part(parsed.get(), CURLUPART_HOST);
    auto port = url_part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme) {
        return std::nullopt;
    }
    UrlParts parts;
    parts.scheme = std::move(*scheme);
    parts.user = url_part(parsed.get(), CURLUPART_USER);
    parts.host = host.value_or("");
    if (auto zone = url_part(parsed.get(), CURLUPART_ZONEID);
        zone && parts.host.size() > 1 && parts.host.front() == '[') {
        parts.host.insert(parts.host.size() - 1, "%25" + *zone);
    }
    parts.port = port.value_or("");
    // With this flag libcurl leaves out a given port that is the scheme's default.
    parts.default_port = !url_part(parsed.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
    parts.path = url_part(parsed.get(), CURLUPART_PATH).value_or("/");
    return parts;
}

namespace {

// Options are set through here, so that one that libcurl refuses (an old version, a build
// without a feature) fails the request instead of leaving a default in place silently.
class Options {
public:
    explicit Options(CURL* handle) : m_handle(handle) {}

    template <typename Value>
    Options& set(CURLoption option, Value value) {
        if (m_code == CURLE_OK) {
            m_code = curl_easy_setopt(m_handle, option, value);
        }
        return *this;
    }
    CURLcode code() const { return m_code; }

private:
    CURL* m_handle;
    CURLcode m_code = CURLE_OK;
};

// OpenSSL's own variables for a private certificate authority, as OpenSSL-based programs honour
// them; libcurl reads the proxy variables of the environment the same way, at this level.
void trust_configured_authorities(Options& options) {
    const EnvLookup env = platform::process_environment();
    for (const auto& [variable, option] :
         {std::pair{"SSL_CERT_FILE", CURLOPT_CAINFO}, std::pair{"SSL_CERT_DIR", CURLOPT_CAPATH}}) {
        if (const std::optional<std::string> value = env(variable); value && !value->empty()) {
            options.set(option, value->c_str());
        }
    }
}

HopError hop_error(HopFailure failure, std::string cause) {
    return HopError{failure, std::move(cause)};
}

// Why the transfer failed, as people know it: the system's words for a refused or reset
// connection ("Connection refused"), else libcurl's own message ("Could not resolve host: x",
// "SSL certificate problem: ...").
std::string failure_cause(CURL* handle, CURLcode code, const char* message) {
    long os_error = 0;
    if (code == CURLE_COULDNT_CONNECT &&
        curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_error) == CURLE_OK && os_error != 0) {
        return std::generic_category().message(static_cast<int>(os_error));
    }
    return *message != '\0' ? message : curl_easy_strerror(code);
}

}  // namespace

Result<HopReply, HopError> send_hop(const Hop& hop,
                                    std::optional<std::chrono::milliseconds> budget) {
    init_curl_once();
    CurlUrl url = parse_curl_url(hop.url);
    if (!url) {
        return Unexpected(hop_error(HopFailure::InvalidRequest, ""));
    }
    CurlList header_list;
    bool headers_complete = true;
    auto add_header = [&header_list, &headers_complete](const std::string& line) {
        curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
        if (grown == nullptr) {
            headers_complete = false;
            return;
        }
        // The grown list starts with the old one: hand it over without freeing it.
        static_cast<void>(header_list.release());
        header_list.reset(grown);
    };
    for (const HttpHeader& header : hop.headers) {
        // "Name:" alone would tell libcurl to drop the header; "Name;" sends it empty.
        add_header(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
    }
    // libcurl would otherwise hold large bodies back waiting for a 100 Continue.
    add_header("Expect:");
    if (!headers_complete) {
        return Unexpected(hop_error(HopFailure::Send, "out of memory"));
    }

    CurlHandle curl(curl_easy_init());
    if (!curl) {
        return Unexpected(hop_error(HopFailure::Send, "out of memory"));
    }
    Exchange exchange;
    exchange.body_limit = hop.body_limit;
    exchange.head_only = hop.head_only;
    CURL* handle = curl.get();
    std::array<char, CURL_ERROR_SIZE> cause{};
    Options options(handle);
    options.set(CURLOPT_ERRORBUFFER, cause.data())
        .set(CURLOPT_CURLU, url.get())
        .set(CURLOPT_PROTOCOLS_STR, "http,https")
        .set(CURLOPT_NOSIGNAL, 1L)
        // A proxy's CONNECT reply is not the server's head.
        .set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)
        .set(CURLOPT_FOLLOWLOCATION, 0L)
        .set(CURLOPT_HTTPHEADER, header_list.get())
        .set(CURLOPT_USERAGENT, hop.user_agent.c_str())
        .set(CURLOPT_WRITEFUNCTION, on_body)
        .set(CURLOPT_WRITEDATA, &exchange)
        .set(CURLOPT_HEADERFUNCTION, on_header)
        .set(CURLOPT_HEADERDATA, &exchange);
    if (hop.direct) {
        // Every host is an exception to the proxies, the environment's included.
        options.set(CURLOPT_NOPROXY, "*");
    }
    trust_configured_authorities(options);
    if (budget) {
        options.set(CURLOPT_TIMEOUT_MS, static_cast<long>(budget->count()));
    }
    if (hop.method == HttpMethod::Post) {
        options.set(CURLOPT_POST, 1L)
            .set(CURLOPT_POSTFIELDS, hop.body.data())
            .set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
    } else {
        options.set(CURLOPT_HTTPGET, 1L);
    }
    if (options.code() != CURLE_OK) {
        return Unexpected(hop_error(HopFailure::Send, curl_easy_strerror(options.code())));
    }

    CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK && !exchange.head_complete) {
        const std::string said = failure_cause(handle, code, cause.data());
        switch (code) {
            case CURLE_OPERATION_TIMEDOUT:
                return Unexpected(hop_error(HopFailure::Timeout, said));
            case CURLE_URL_MALFORMAT:
                return Unexpected(hop_error(HopFailure::InvalidRequest, said));
            default:
                // CURLE_UNSUPPORTED_PROTOCOL included: the client checks the scheme first, so
                // here it means a peer whose answer is not HTTP at all.
                return Unexpected(hop_error(HopFailure::Send, said));
        }
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    HopReply reply;
    reply.status = static_cast<int>(status);
    reply.content_type = std::move(exchange.content_type);
    reply.body = std::move(exchange.body);
    // Ended by on_header at the end of a head that was all that was wanted.
    const bool head_taken = exchange.head_only && code == CURLE_WRITE_ERROR;
    reply.body_too_long = exchange.body_too_long;
    reply.body_incomplete = code != CURLE_OK && !head_taken;
    if (!reply.body_incomplete) {
        char* location = nullptr;
        curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
        if (location != nullptr) {
            reply.location = std::string(location);
        }
    }
    return reply;
}

}  // namespace velk::core::transport
