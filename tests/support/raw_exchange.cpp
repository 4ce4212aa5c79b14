#include "support/raw_exchange.hpp"

namespace velk::test {

std::string raw_exchange(int port, std::string_view bytes, std::chrono::milliseconds quiet) {
    RawConnection connection(port);
    if (!connection.connected() || !connection.send(bytes)) {
        return {};
    }
    return connection.read(quiet);
}

}  // namespace velk::test
