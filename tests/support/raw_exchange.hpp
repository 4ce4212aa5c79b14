#pragma once

// Bytes on a loopback connection as they stand, for requests no client library would send.

#include <chrono>
#include <string>
#include <string_view>

#include "support/raw_connection.hpp"

namespace velk::test {

// Writes `bytes` on a fresh connection to 127.0.0.1:port and returns everything read back until
// the server closes the connection or stays silent for `quiet`.
std::string raw_exchange(int port, std::string_view bytes,
                         std::chrono::milliseconds quiet = std::chrono::seconds(3));

}  // namespace velk::test
