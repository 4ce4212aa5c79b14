#pragma once

// The two files of the configuration folder, config.toml and credentials.toml, go to disk and
// come back only as regular files: a link to a pipe, a device or a socket would hand what is
// written to whoever reads the other end, or hold a reader up for ever.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velk::core {

// Creates the configuration folder `dir` (owner-only) when it is missing, refuses a folder or
// file that is not the user's own (config_write_refusal), and replaces `dir / name` with
// `content`, owner-only from its first byte. A link is followed; a target that is not a regular
// file is refused and nothing is written. Returns the file's path; fails with the reason.
Result<std::filesystem::path, std::string> write_config_file(const std::filesystem::path& dir,
                                                             std::string_view name,
                                                             std::string_view content);

// Every byte of a file of the configuration folder, a link followed, read only when it is a
// regular file (a pipe is never waited on). Fails with the reason.
Result<std::string, std::string> read_config_file(const std::filesystem::path& path);

}  // namespace velk::core
