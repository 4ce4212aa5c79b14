#pragma once

// A fixed environment for the client's unit tests.

#include "support/env.hpp"

namespace velk::cli {

using test::env_of;

}  // namespace velk::cli
