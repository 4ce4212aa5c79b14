#include "platform/system_facts.hpp"

// windows.h before the headers that need its types.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include "platform/child_process.hpp"
#include "platform/wide_text.hpp"
#include "platform/win32/system.hpp"

namespace velk::platform {

bool is_elevated() {
    // Listing the server's sessions succeeds only for an administrator.
    const std::optional<int> status = run_system_tool("net", {"session"});
    return status.has_value() && *status == 0;
}

std::optional<std::string> parent_process_name() {
    const win32::Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == self) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    if (parent == 0) {
        return std::nullopt;
    }
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == parent) {
            return from_wide(entry.szExeFile);
        }
    }
    return std::nullopt;
}

std::optional<std::string> kernel_release() {
    return std::nullopt;
}

SystemTexts read_system_texts() {
    return {};
}

}  // namespace velk::platform
