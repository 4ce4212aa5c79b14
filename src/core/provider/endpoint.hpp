#pragma once

// The shared reading of a configured endpoint: the base that the provider calls add their paths
// to.

#include <string_view>

namespace velk::core {

// The endpoint without every trailing "/", so that "http://h/v1/" and "http://h/v1" name the
// same base; nothing else of it is changed or checked.
std::string_view trim_trailing_slashes(std::string_view endpoint);

}  // namespace velk::core
