#pragma once

// The small Windows vocabulary that the platform's Windows sources share: owned handles and the
// system's error texts.

#include <windows.h>

#include <memory>
#include <string>

namespace velk::platform::win32 {

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The description of an error code: the C library's words for the codes that have an error
// number ("No such file or directory"), else the system's own followed by " (os error N)".
std::string system_error_text(DWORD code);

// The description of the calling thread's last error.
std::string last_error_text();

}  // namespace velk::platform::win32
