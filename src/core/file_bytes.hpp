#pragma once

// Reading a whole file into memory, for the callers that take a file whole (configuration,
// credentials, a reviewed file). Whether the bytes must be text is the caller's rule.

#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace velk::core {

// Every byte of the file. Fails with the operating system's text (a folder: "Is a directory").
Result<std::string, std::string> read_file_bytes(const std::filesystem::path& path);

}  // namespace velk::core
