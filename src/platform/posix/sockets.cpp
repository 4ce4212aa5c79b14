/*
 * Sets the address-reuse option on a listening socket descriptor, and gives the errno text when
 * setsockopt fails.
 */
#include "platform/sockets.hpp"

#include <sys/socket.h>

#include <cerrno>

#include "platform/error_text.hpp"

namespace velk::platform {

Result<void, std::string> set_listener_address_option(std::uintptr_t socket) {
    const int on = 1;
    if (setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
        return Unexpected(error_text(errno));
    }
    return {};
}

}  // namespace velk::platform
