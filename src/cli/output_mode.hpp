#pragma once

#include <string>

namespace velk::cli {

// How an answer is delivered: `Normal` formats it with a spinner while waiting, `Raw` prints
// the bare commands on standard output, `File` writes them to `path`.
struct OutputMode {
    enum Kind { Normal, Raw, File };
    Kind kind = Normal;
    std::string path;  // used by File only

    static OutputMode normal() { return {Normal, {}}; }
    static OutputMode raw() { return {Raw, {}}; }
    static OutputMode file(std::string path) { return {File, std::move(path)}; }
};

}  // namespace velk::cli
