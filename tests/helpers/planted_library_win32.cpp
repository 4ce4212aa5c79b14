// A stand-in for a system library, planted beside the programs by the Windows smoke suite under
// the names of the libraries they import late (winhttp.dll, mswsock.dll). Loaded at all, it
// leaves a file named like itself with ".loaded" added, so the suite sees that it ran.

#include <windows.h>

#include <string>
#include <vector>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason != DLL_PROCESS_ATTACH) {
        return TRUE;
    }
    std::vector<wchar_t> self(32768);
    const DWORD length = GetModuleFileNameW(instance, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0 || length >= self.size()) {
        return TRUE;
    }
    const std::wstring marker = std::wstring(self.data(), length) + L".loaded";
    HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    return TRUE;
}
