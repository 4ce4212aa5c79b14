#pragma once

// What the tests of velk-api's bounds share: its memory as /proc tells it, and a velk-api
// started under an address-space limit, so that a regression that grows without end fails
// the test instead of filling the machine.

#include <sys/types.h>

#include <cstddef>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "harness.hpp"

namespace velk::test {

// The peak resident memory of a process in bytes ("VmHWM"), or nothing once it is gone.
inline std::optional<std::size_t> peak_resident_bytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return static_cast<std::size_t>(std::stoull(line.substr(6))) * 1024;
        }
    }
    return std::nullopt;
}

inline constexpr std::size_t k_mebibyte = std::size_t{1024} * 1024;

// The address-space limit runs velk-api under prlimit. A sanitizer build reserves terabytes
// of shadow memory up front, so there the limit is left out (and the resident figures, which
// the sanitizers inflate, are checked against the same bound only outside them).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool k_sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool k_sanitized = true;
#else
inline constexpr bool k_sanitized = false;
#endif
#else
inline constexpr bool k_sanitized = false;
#endif

// What starts velk-api under the limit.
inline std::vector<std::string> address_limit() {
    if (k_sanitized) {
        return {};
    }
    return {"prlimit", "--as=" + std::to_string(std::size_t{4096} * k_mebibyte), "--"};
}

}  // namespace velk::test
