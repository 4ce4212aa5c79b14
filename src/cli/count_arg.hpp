#pragma once

// Count arguments: unsigned 64-bit numbers written as plain decimals.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velk::cli {

// Reads an optional "+" followed by one or more digits 0-9, nothing else, up to 2^64 - 1.
// Fails with a short reason ("cannot parse a number from an empty value", ...).
Result<std::uint64_t, std::string> parse_count(std::string_view text);

}  // namespace velk::cli
