#include "platform/error_text.hpp"

#include <array>
#include <cstring>

namespace velk::platform {

namespace {

// strerror itself may share one buffer between threads. glibc, with the GNU extensions this
// build turns on, has the GNU strerror_r, which returns its text (in the buffer or not); other
// C libraries have the POSIX one, which fills the buffer and returns 0.
[[maybe_unused]] std::string text_of(const char* text, const char* /*buffer*/,
                                     int /*error_number*/) {
    return text;
}

[[maybe_unused]] std::string text_of(int result, const char* buffer, int error_number) {
    return result == 0 ? std::string(buffer) : "Unknown error " + std::to_string(error_number);
}

}  // namespace

std::string error_text(int error_number) {
    std::array<char, 256> buffer{};
    return text_of(strerror_r(error_number, buffer.data(), buffer.size()), buffer.data(),
                   error_number);
}

}  // namespace velk::platform
