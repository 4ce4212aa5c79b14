#pragma once

// Child processes on Windows, for the platform's own probes.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velk::platform::win32 {

// Runs `program` (looked up as CreateProcessW does) with `arguments`, no input, its standard
// output read into memory and its errors discarded. Absent when it could not be started.
std::optional<std::pair<int, std::string>> run_capturing(const std::string& program,
                                                         const std::vector<std::string>& arguments);

}  // namespace velk::platform::win32
