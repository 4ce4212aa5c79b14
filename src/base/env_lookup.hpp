#pragma once

// How every layer reads the environment: through a lookup passed in by the caller, so that only
// the programs' entry points touch the process's own environment and tests can vary it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

// Looks up one environment variable; absent when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

}  // namespace velk
