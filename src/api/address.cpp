#include "api/address.hpp"

#include <optional>
#include <vector>

namespace velk::api {

namespace {

constexpr std::string_view k_syntax_error = "invalid socket address syntax";

// A small cursor over the text; every reader either consumes what it read or nothing.
class Cursor {
public:
    explicit Cursor(std::string_view text) : m_text(text) {}

    bool at_end() const { return m_pos == m_text.size(); }
    std::size_t position() const { return m_pos; }
    void rewind(std::size_t pos) { m_pos = pos; }

    bool take(char expected) {
        if (!at_end() && m_text[m_pos] == expected) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // Digits in `base`, at most `max_digits` of them (0: no limit), value at most `max_value`.
    // Without `leading_zero`, a number of several digits may not start with 0.
    std::optional<std::uint64_t> number(unsigned base, std::size_t max_digits,
                                        std::uint64_t max_value, bool leading_zero) {
        const std::size_t start = m_pos;
        std::uint64_t value = 0;
        std::size_t digits = 0;
        while (!at_end()) {
            const int digit = digit_value(m_text[m_pos], base);
            if (digit < 0) {
                break;
            }
            if (max_digits != 0 && digits == max_digits) {
                break;
            }
            value = value * base + static_cast<std::uint64_t>(digit);
            if (value > max_value) {
                m_pos = start;
                return std::nullopt;
            }
            ++digits;
            ++m_pos;
        }
        if (digits == 0 || (!leading_zero && digits > 1 && m_text[start] == '0')) {
            m_pos = start;
            return std::nullopt;
        }
        return value;
    }

private:
    static int digit_value(char c, unsigned base) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (base == 16 && c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (base == 16 && c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

std::optional<std::array<std::uint8_t, 4>> read_ipv4(Cursor& in) {
    const std::size_t start = in.position();
    std::array<std::uint8_t, 4> octets{};
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0 && !in.take('.')) {
            in.rewind(start);
            return std::nullopt;
        }
        auto octet = in.number(10, 3, 255, false);
        if (!octet) {
            in.rewind(start);
            return std::nullopt;
        }
        octets[i] = static_cast<std::uint8_t>(*octet);
    }
    return octets;
}

// Reads up to `limit` 16-bit groups separated by ":"; an IPv4 tail counts as two groups and
// ends the list. Returns the groups read and whether an IPv4 tail was among them.
std::pair<std::vector<std::uint16_t>, bool> read_groups(Cursor& in, std::size_t limit) {
    std::vector<std::uint16_t> groups;
    while (groups.size() < limit) {
        const std::size_t before = in.position();
        if (!groups.empty() && !in.take(':')) {
            break;
        }
        if (groups.size() + 2 <= limit) {
            if (auto v4 = read_ipv4(in)) {
                groups.push_back(static_cast<std::uint16_t>(((*v4)[0] << 8) | (*v4)[1]));
                groups.push_back(static_cast<std::uint16_t>(((*v4)[2] << 8) | (*v4)[3]));
                return {groups, true};
            }
        }
        auto group = in.number(16, 4, 0xFFFF, true);
        if (!group) {
            in.rewind(before);
            break;
        }
        groups.push_back(static_cast<std::uint16_t>(*group));
    }
    return {groups, false};
}

std::optional<std::array<std::uint16_t, 8>> read_ipv6(Cursor& in) {
    std::array<std::uint16_t, 8> result{};
    auto [head, head_v4] = read_groups(in, 8);
    if (head.size() == 8) {
        std::copy(head.begin(), head.end(), result.begin());
        return result;
    }
    if (head_v4 || !in.take(':') || !in.take(':')) {
        return std::nullopt;
    }
    // "::" stands for at least one zero group.
    auto [tail, tail_v4] = read_groups(in, 7 - head.size());
    std::copy(head.begin(), head.end(), result.begin());
    std::copy(tail.begin(), tail.end(), result.end() - static_cast<std::ptrdiff_t>(tail.size()));
    return result;
}

std::optional<std::uint16_t> read_port(Cursor& in) {
    if (!in.take(':')) {
        return std::nullopt;
    }
    auto port = in.number(10, 0, 0xFFFF, true);
    if (!port) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*port);
}

std::optional<SocketAddress> read_v4_address(std::string_view text) {
    Cursor in(text);
    auto octets = read_ipv4(in);
    if (!octets) {
        return std::nullopt;
    }
    auto port = read_port(in);
    if (!port || !in.at_end()) {
        return std::nullopt;
    }
    SocketAddress address;
    std::copy(octets->begin(), octets->end(), address.bytes.begin());
    address.port = *port;
    return address;
}

std::optional<SocketAddress> read_v6_address(std::string_view text) {
    Cursor in(text);
    if (!in.take('[')) {
        return std::nullopt;
    }
    auto groups = read_ipv6(in);
    if (!groups) {
        return std::nullopt;
    }
    SocketAddress address;
    address.is_v6 = true;
    if (in.take('%')) {
        auto scope = in.number(10, 0, 0xFFFFFFFF, true);
        if (!scope) {
            return std::nullopt;
        }
        address.scope_id = static_cast<std::uint32_t>(*scope);
    }
    if (!in.take(']')) {
        return std::nullopt;
    }
    auto port = read_port(in);
    if (!port || !in.at_end()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        address.bytes[2 * i] = static_cast<std::uint8_t>((*groups)[i] >> 8);
        address.bytes[2 * i + 1] = static_cast<std::uint8_t>((*groups)[i] & 0xFF);
    }
    address.port = *port;
    return address;
}

std::string format_ipv4(const std::uint8_t* bytes) {
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

std::string hex_group(std::uint16_t group) {
    static constexpr char k_digits[] = "0123456789abcdef";
    std::string out;
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned digit = (group >> shift) & 0xF;
        if (digit != 0 || started || shift == 0) {
            out.push_back(k_digits[digit]);
            started = true;
        }
    }
    return out;
}

std::string format_ipv6(const std::array<std::uint8_t, 16>& bytes) {
    std::array<std::uint16_t, 8> groups{};
    for (std::size_t i = 0; i < 8; ++i) {
        groups[i] = static_cast<std::uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    }
    const bool mapped_v4 = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 &&
                           groups[4] == 0 && groups[5] == 0xFFFF;
    if (mapped_v4) {
        return "::ffff:" + format_ipv4(bytes.data() + 12);
    }
    // The longest run of zero groups (the first of equal runs) is written "::", when longer
    // than one group.
    std::size_t best_start = 0, best_len = 0;
    for (std::size_t i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && groups[j] == 0) {
            ++j;
        }
        if (j - i > best_len) {
            best_start = i;
            best_len = j - i;
        }
        i = j;
    }
    std::string out;
    for (std::size_t i = 0; i < 8; ++i) {
        if (best_len > 1 && i == best_start) {
            out += "::";
            i += best_len - 1;
            continue;
        }
        if (!out.empty() && out.back() != ':') {
            out += ':';
        }
        out += hex_group(groups[i]);
    }
    return out;
}

}  // namespace

Result<SocketAddress, std::string> parse_socket_address(std::string_view text) {
    if (auto v4 = read_v4_address(text)) {
        return *v4;
    }
    if (auto v6 = read_v6_address(text)) {
        return *v6;
    }
    return Unexpected(std::string(k_syntax_error));
}

std::string format_host(const SocketAddress& address) {
    if (!address.is_v6) {
        return format_ipv4(address.bytes.data());
    }
    std::string host = format_ipv6(address.bytes);
    if (address.scope_id != 0) {
        host += "%" + std::to_string(address.scope_id);
    }
    return host;
}

std::string format_socket_address(const SocketAddress& address) {
    const std::string port = std::to_string(address.port);
    if (!address.is_v6) {
        return format_host(address) + ":" + port;
    }
    return "[" + format_host(address) + "]:" + port;
}

}  // namespace velk::api
