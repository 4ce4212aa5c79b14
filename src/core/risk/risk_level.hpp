#pragma once

#include <cstdint>

namespace velk::core {

// How dangerous a suggested command is, in rising order.
enum class RiskLevel : std::uint8_t { Low = 0, Medium = 1, High = 2, Critical = 3 };

}  // namespace velk::core
