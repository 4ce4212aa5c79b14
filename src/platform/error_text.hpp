#pragma once

// The operating system's texts for its error numbers.

#include <string>

namespace velk::platform {

// The operating system's text for an error number.
std::string error_text(int error_number);

}  // namespace velk::platform
