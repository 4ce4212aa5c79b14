// The parts of a replacement's back-end that no system answers in its own way.

#include "platform/replace_backend.hpp"

#include <random>

#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/process.hpp"

namespace velk::platform::detail {

namespace fs = std::filesystem;

std::size_t SystemBackendBase::name_max_in(const fs::path& folder) {
    return platform::name_max_in(folder);
}

std::optional<fs::path> SystemBackendBase::private_cache_folder(bool make) {
    std::optional<fs::path> cache = velk_cache_dir(process_environment());
    if (cache && make && !create_private_dirs(*cache)) {
        return std::nullopt;
    }
    return cache;
}

std::uint64_t SystemBackendBase::process_id() {
    return this_process_id();
}

bool SystemBackendBase::process_may_run(std::uint64_t pid) {
    return platform::process_may_run(pid);
}

std::uint64_t SystemBackendBase::random() {
    std::random_device seed;
    return (static_cast<std::uint64_t>(seed()) << 32U) ^ seed();
}

}  // namespace velk::platform::detail
