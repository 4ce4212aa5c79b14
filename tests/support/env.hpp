#pragma once

// A fixed environment for the code under test, instead of the process's own.

#include <map>
#include <string>

#include "base/env_lookup.hpp"

namespace velk::test {

using Variables = std::map<std::string, std::string, std::less<>>;

// The lookup over `variables` alone: every other name is unset.
EnvLookup env_of(Variables variables);

}  // namespace velk::test
