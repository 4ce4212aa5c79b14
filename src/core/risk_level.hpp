#pragma once

namespace velk::core {

// How dangerous a suggested command is, in rising order.
enum class RiskLevel { Low = 0, Medium = 1, High = 2, Critical = 3 };

}  // namespace velk::core
