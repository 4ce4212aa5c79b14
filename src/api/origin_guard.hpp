#pragma once

// Who may talk to a server that trusts its own machine. A web page can re-point its own name at
// 127.0.0.1 (DNS rebinding) and so reach a loopback server as if it were the page's own; its
// requests still name that foreign host in Host, and a browser names the page in Origin. So a
// loopback server answers only requests addressed to a loopback name, and no server answers a
// request that a page from anywhere but this machine sent.

#include <optional>

#include "api/address.hpp"
#include "api/http_message.hpp"

namespace velk::api {

class OriginGuard {
public:
    // A guard for a server listening on 127.0.0.1.
    OriginGuard();
    explicit OriginGuard(const SocketAddress& listening);

    // The 403 answer for a request that names a foreign server or comes from a foreign page;
    // nothing when it may be served. Listening on loopback, every Host header and the
    // authority of an absolute-form target must be "localhost", an IPv4 loopback literal, [::1]
    // or the listening address (with any port or none). On any address, every Origin header
    // must be such a name under any scheme and port; "null" is refused.
    std::optional<HttpResponse> refusal(const HttpRequest& request) const;

private:
    SocketAddress m_listening;
    bool m_loopback = true;
};

}  // namespace velk::api
