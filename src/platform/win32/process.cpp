#include "platform/process.hpp"

#include <windows.h>

#include "platform/win32/system.hpp"

namespace velk::platform {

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

// The process heap gives freed pages back to the system by itself.
void release_free_memory() {}

}  // namespace velk::platform
