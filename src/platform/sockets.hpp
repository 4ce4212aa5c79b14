#pragma once

// Options of the sockets a server listens on.

#include <cstdint>
#include <string>

#include "base/result.hpp"

namespace velk::platform {

// Sets the address option of a listening socket (its native handle), before it is bound, so
// that no other socket can bind its address while it is open: on POSIX SO_REUSEADDR, which lets
// a restarted server bind at once while old connections linger and never lets a second listener
// share the address; on Windows SO_EXCLUSIVEADDRUSE, since SO_REUSEADDR there would let another
// socket take the port. Fails with the system's error text.
Result<void, std::string> set_listener_address_option(std::uintptr_t socket);

}  // namespace velk::platform
