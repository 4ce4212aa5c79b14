#pragma once

// Option values settled before CLI11 reads the words: values written into the option word
// itself ("--output=a.sh", "-o=a.sh"), where CLI11 keeps the "=" of "-o=a.sh" in the value and
// lets "--raw=true" through as if it were "--raw", and options whose value is missing.

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "base/result.hpp"
#include "cli/refusal.hpp"

namespace velk::cli {

// `words` (the arguments after the program's path) with every "--name=value" and "-X=value"
// of an option that takes a value split into the option and its value (which may be empty). A value
// given to a flag, in either form, is refused, and so is an option followed by an option or the
// separator instead of its value. Words after "--", and the names after `help`, are left alone.
Result<std::vector<std::string>, Refusal> split_inline_values(
    const CLI::App& root, const std::vector<std::string>& words);

}  // namespace velk::cli
