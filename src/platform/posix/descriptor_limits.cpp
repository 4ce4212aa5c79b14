#include "platform/descriptor_limits.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

namespace velk::platform {

namespace fs = std::filesystem;

void raise_open_file_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::optional<std::size_t> spare_file_descriptors() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    // The listing's own descriptor is counted too, which errs on the safe side.
    std::size_t open = 0;
    std::error_code error;
    for (const char* listing : {"/proc/self/fd", "/dev/fd"}) {
        for (fs::directory_iterator entry(listing, error), end; !error && entry != end;
             entry.increment(error)) {
            ++open;
        }
        if (open > 0) {
            break;
        }
    }
    const auto limit_count = static_cast<std::size_t>(limit.rlim_cur);
    return limit_count - std::min(open, limit_count);
}

}  // namespace velk::platform
