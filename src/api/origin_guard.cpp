#include "api/origin_guard.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace velk::api {

namespace {

constexpr std::string_view k_host_refused = "Host not allowed";
constexpr std::string_view k_origin_refused = "Origin not allowed";

bool all_zero(const std::uint8_t* begin, const std::uint8_t* end) {
    return std::all_of(begin, end, [](std::uint8_t v) { return v == 0; });
}

// 127.0.0.0/8 or ::1.
bool is_loopback(const SocketAddress& address) {
    const auto* b = address.bytes.data();
    return address.is_v6 ? all_zero(b, b + 15) && b[15] == 1 : b[0] == 127;
}

// An IPv4 loopback address written as IPv6, "::ffff:127.0.0.1": a loopback listener, though
// not a name that a browser would write.
bool is_mapped_loopback(const SocketAddress& address) {
    const auto* b = address.bytes.data();
    return address.is_v6 && all_zero(b, b + 10) && b[10] == 0xFF && b[11] == 0xFF && b[12] == 127;
}

bool is_unspecified(const SocketAddress& address) {
    const auto* b = address.bytes.data();
    return all_zero(b, b + (address.is_v6 ? 16 : 4));
}

bool same_address(const SocketAddress& a, const SocketAddress& b) {
    return a.is_v6 == b.is_v6 && a.bytes == b.bytes;
}

bool is_port(std::string_view digits) {
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The host of "host", "host:port", "[v6]" or "[v6]:port" (an empty port too); nothing when the
// text is not of that shape.
std::optional<std::string_view> authority_host(std::string_view authority) {
    std::string_view host = authority;
    std::string_view rest;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = authority.substr(0, close + 1);
        rest = authority.substr(close + 1);
    } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        rest = authority.substr(colon);
    }
    if (!rest.empty() && (rest.front() != ':' || !is_port(rest.substr(1)))) {
        return std::nullopt;
    }
    return host;
}

// The authority of a serialised origin, "scheme://host[:port]" and nothing more.
std::optional<std::string_view> origin_authority(std::string_view origin) {
    const auto parts = absolute_target(origin);
    if (!parts || origin.size() != parts->scheme.size() + 3 + parts->authority.size()) {
        return std::nullopt;
    }
    return parts->authority;
}

}  // namespace

OriginGuard::OriginGuard() : OriginGuard(SocketAddress{false, {127, 0, 0, 1}, 0, 0}) {}

OriginGuard::OriginGuard(const SocketAddress& listening)
    : m_listening(listening), m_loopback(is_loopback(listening) || is_mapped_loopback(listening)) {}

namespace {

// Whether `authority` names this machine: localhost, a loopback literal, or `listening`.
bool names_this_machine(std::optional<std::string_view> authority,
                        const std::optional<SocketAddress>& listening) {
    const auto host = authority ? authority_host(*authority) : std::nullopt;
    if (!host || host->empty()) {
        return false;
    }
    if (equals_ignoring_case(*host, "localhost")) {
        return true;
    }
    // Only the strict literal forms count: "127.1" or "0x7f.1" would be read as a name.
    const auto literal = parse_socket_address(std::string(*host) + ":0");
    if (!literal) {
        return false;
    }
    return is_loopback(*literal) || (listening && same_address(*literal, *listening));
}

}  // namespace

std::optional<HttpResponse> OriginGuard::refusal(const HttpRequest& request) const {
    // A page's origin never is the unspecified address, whatever the server listens on.
    const std::optional<SocketAddress> own =
        is_unspecified(m_listening) ? std::nullopt : std::optional<SocketAddress>(m_listening);
    if (m_loopback) {
        if (const auto absolute = absolute_target(request.target);
            absolute && !names_this_machine(absolute->authority, own)) {
            return text_answer(403, std::string(k_host_refused));
        }
        for (const auto& [name, value] : request.headers) {
            if (equals_ignoring_case(name, "Host") && !names_this_machine(value, own)) {
                return text_answer(403, std::string(k_host_refused));
            }
        }
    }
    for (const auto& [name, value] : request.headers) {
        if (equals_ignoring_case(name, "Origin") &&
            !names_this_machine(origin_authority(value), own)) {
            return text_answer(403, std::string(k_origin_refused));
        }
    }
    return std::nullopt;
}

}  // namespace velk::api
