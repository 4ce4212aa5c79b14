#include "platform/error_text.hpp"

#include <array>
#include <cstring>

namespace velk::platform {

std::string error_text(int error_number) {
    // strerror may share one buffer between threads; strerror_s fills the caller's.
    std::array<char, 256> buffer{};
    if (strerror_s(buffer.data(), buffer.size(), error_number) != 0) {
        return "Unknown error " + std::to_string(error_number);
    }
    return buffer.data();
}

}  // namespace velk::platform
