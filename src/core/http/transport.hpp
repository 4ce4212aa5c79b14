#pragma once

// The seam between the portable HTTP client (client.cpp: request rules, redirects, time budget,
// error texts) and the library that moves the bytes. Each system links exactly one transport;
// nothing outside core/http includes this header.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/http/client.hpp"

namespace velk::core::transport {

// An address split into the pieces the client needs, each in the normalised form the transport
// sends: blanks and bytes beyond ASCII percent-encoded, the scheme in lower case, the port
// without leading zeros.
struct UrlParts {
    std::string scheme;
    // Absent when the address has no "user@"; present but empty for "@host".
    std::optional<std::string> user;
    // An IPv6 host keeps its brackets (and its zone, "[fe80::1%25eth0]"); empty for a file
    // address, which has none.
    std::string host;
    // The port the request goes to: the given one, else the scheme's default.
    std::string port;
    // True when no port was given or the given one is the scheme's default.
    bool default_port = true;
    // Never empty: "/" when the address has no path.
    std::string path;
};

// The parts of `url`, or nothing when it does not parse as an absolute address.
std::optional<UrlParts> parse_url(std::string_view url);

// One request on the wire: no redirect is followed here.
struct Hop {
    std::string url;
    HttpMethod method = HttpMethod::Get;
    std::string body;
    // Already checked by the caller: names are tokens, values hold no line break.
    std::vector<HttpHeader> headers;
    // The transfer ends once the final head is in; no byte of the body is read.
    bool head_only = false;
    // A body longer than this ends the transfer when the limit is reached.
    std::size_t body_limit = 0;
    // Sent straight to the host, never through a proxy, whatever the environment or the system
    // settings name.
    bool direct = false;
    // The User-Agent header's value.
    std::string user_agent;
};

// Why no final reply head arrived.
enum class HopFailure {
    Timeout,
    // Connection refused or reset, name not resolved, TLS failure, a peer that is not HTTP.
    Send,
    // The transport refused the address.
    InvalidRequest,
};

// A failed hop and the cause the transport gives for it, in its own words ("Connection
// refused", "Could not resolve host: x", "SSL certificate problem: ..."); empty when it gives
// none.
struct HopError {
    HopFailure failure = HopFailure::Send;
    std::string cause;
};

struct HopReply {
    int status = 0;
    // The Content-Type header of the final head as received; empty when there was none.
    std::string content_type;
    std::string body;
    // The head arrived but the body was not read whole; `body` holds what did arrive.
    bool body_incomplete = false;
    // The body was longer than the hop's limit (it is incomplete too).
    bool body_too_long = false;
    // The Location of a 3xx reply, resolved against the hop's address; absent when there is
    // none or it does not resolve.
    std::optional<std::string> location;
};

// Sends one hop and reads the reply, within `budget` for the whole hop when one is given.
// Interim (1xx) heads and a proxy's CONNECT reply are not the reply.
Result<HopReply, HopError> send_hop(const Hop& hop,
                                    std::optional<std::chrono::milliseconds> budget);

}  // namespace velk::core::transport
