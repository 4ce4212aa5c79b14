// The listening socket's address option on Windows.

// winsock2.h before windows.h, which would bring the older socket header otherwise.
// clang-format off
#include "platform/sockets.hpp"

#include <winsock2.h>
#include <windows.h>
// clang-format on

#include "platform/win32/system.hpp"

namespace velk::platform {

Result<void, std::string> set_listener_address_option(std::uintptr_t socket) {
    // Exclusive use, not SO_REUSEADDR: with that, any socket of any program could bind the same
    // port and take the connections meant for this one.
    const BOOL on = TRUE;
    if (setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                   reinterpret_cast<const char*>(&on), sizeof(on)) != 0) {
        return Unexpected(win32::system_error_text(static_cast<DWORD>(WSAGetLastError())));
    }
    return {};
}

}  // namespace velk::platform
