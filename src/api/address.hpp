#pragma once

// The listening address: an IP literal and a port, read the way users write socket addresses.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velk::api {

struct SocketAddress {
    bool is_v6 = false;
    // IPv4 uses the first four bytes; IPv6 all sixteen, in network order.
    std::array<std::uint8_t, 16> bytes{};
    std::uint32_t scope_id = 0;  // IPv6 only
    std::uint16_t port = 0;
};

// Parses "a.b.c.d:port" or "[ipv6]:port" (an optional numeric "%scope" inside the brackets).
// Host names are never resolved. Fails with "invalid socket address syntax".
Result<SocketAddress, std::string> parse_socket_address(std::string_view text);

// The address in its standard textual form: "127.0.0.1:8080", "[::1]:8080".
std::string format_socket_address(const SocketAddress& address);

// The host part alone, as a resolver expects it: "127.0.0.1", "::1", "fe80::1%2".
std::string format_host(const SocketAddress& address);

}  // namespace velk::api
