#pragma once

// The small Windows vocabulary that the platform's Windows sources share: owned handles, the
// system's error texts and the process's account.

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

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

// The account this process runs as (its token's user), as the bytes of its SID; empty when the
// token cannot be read.
std::vector<std::byte> process_user();

}  // namespace velk::platform::win32
