#pragma once

// The whole-stream read that both systems' file readers end in.

#include <cstdio>
#include <string>

#include "base/result.hpp"

namespace velk::platform {

// Every byte left in the open stream; fails with the C library's text for the read error (a
// folder opened as a file: "Is a directory").
Result<std::string, std::string> read_stream_bytes(std::FILE* stream);

}  // namespace velk::platform
