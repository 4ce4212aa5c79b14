#pragma once

#include <string>
#include <variant>

namespace velk::cli {

// How an answer is delivered: formatted with a spinner while waiting, bare commands on
// standard output, or bare commands written to a file.
struct NormalOutput {};
struct RawOutput {};
struct FileOutput {
    std::string path;
};
using OutputMode = std::variant<NormalOutput, RawOutput, FileOutput>;

}  // namespace velk::cli
