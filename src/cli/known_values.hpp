#pragma once

// The values the command line knows for a positional argument, which the completion scripts
// offer in place of file names.

#include <cstddef>
#include <string>
#include <vector>

namespace velk::cli {

struct KnownValues {
    std::string command;       // the words that name the command: "config set"
    std::size_t position = 0;  // which of its positional values, from 0
    std::string after;         // offered only when the value before is this; empty: always
    std::vector<std::string> words;
};

}  // namespace velk::cli
