// The facts of this system that the names and places of a writer's files depend on.

#include <windows.h>

#include "platform/safety_copy.hpp"
#include "platform/win32/system.hpp"

namespace velk::platform::detail {

namespace fs = std::filesystem;

namespace {

// The longest name of one file, in UTF-16 units.
constexpr std::size_t k_name_max = 255;

}  // namespace

std::uint64_t this_process_id() {
    return GetCurrentProcessId();
}

bool process_may_run(std::uint64_t pid) {
    if (pid == 0 || pid > 0xFFFFFFFFULL) {
        return true;
    }
    HANDLE raw = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (raw == nullptr) {
        // A process of another user is there all the same.
        return GetLastError() != ERROR_INVALID_PARAMETER;
    }
    const win32::Handle process(raw);
    DWORD code = 0;
    return !GetExitCodeProcess(raw, &code) || code == STILL_ACTIVE;
}

std::size_t name_max_in(const fs::path& /*folder*/) {
    return k_name_max;
}

std::optional<fs::path> velk_cache_dir() {
    if (auto local = process_environment()("LOCALAPPDATA"); local && !local->empty()) {
        const fs::path base = path_from_utf8(*local);
        if (base.is_absolute()) {
            return base / "velk" / "cache";
        }
    }
    return std::nullopt;
}

}  // namespace velk::platform::detail
