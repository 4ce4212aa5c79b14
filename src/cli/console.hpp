#pragma once

// Writing finished texts to the console streams, flushed at once so that the order of lines
// on standard output and standard error is the order in which they were produced.

#include <cstdio>
#include <string_view>

namespace velk::cli {

// Writes `text` to `stream` and flushes it. The first write to standard output that fails (a
// full disk, a closed pipe) is reported on standard error with the system's reason, so that
// output that never arrived does not pass for delivered; the stream's own error flag keeps it
// from being reported twice.
void print_to(std::FILE* stream, std::string_view text);

}  // namespace velk::cli
