#include "platform/error_text.hpp"

#include <cstring>

namespace velk::platform {

std::string error_text(int error_number) {
    return std::strerror(error_number);
}

}  // namespace velk::platform
