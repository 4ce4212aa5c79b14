#pragma once

// Writing finished texts to the console streams, flushed at once so that the order of lines
// on standard output and standard error is the order in which they were produced.

#include <cstdio>
#include <string_view>

namespace velk::cli {

inline void print_to(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace velk::cli
