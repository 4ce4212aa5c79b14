/*
 * Parses decimal counts into unsigned 64-bit values, refusing an empty value, any non-digit after
 * an optional leading plus, and overflow.
 */
#include "cli/count_arg.hpp"

#include <limits>

namespace velk::cli {

Result<std::uint64_t, std::string> parse_count(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return Unexpected(std::string("cannot parse a number from an empty value"));
    }
    constexpr std::uint64_t k_max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    bool too_large = false;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return Unexpected(std::string("invalid digit found in the value"));
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // value*10+digit fits only if value <= (max-digit)/10: with value 1844674407370955161,
        // digit 5 fits (giving the maximum) while digit 6 overflows. The scan goes on after
        // overflow, so a later non-digit still reports an invalid digit.
        if (value > (k_max - digit) / 10) {
            too_large = true;
        } else {
            value = value * 10 + digit;
        }
    }
    if (too_large) {
        return Unexpected(std::string("number too large for a 64-bit count"));
    }
    return value;
}

}  // namespace velk::cli
