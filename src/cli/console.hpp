#pragma once

// Writing finished texts to the console streams, flushed at once so that the order of lines
// on standard output and standard error is the order in which they were produced.

#include <cstdio>
#include <string_view>

#include "platform/platform.hpp"

namespace velk::cli {

inline void print_to(std::FILE* stream, std::string_view text) {
    platform::write_text(stream, text);
}

}  // namespace velk::cli
