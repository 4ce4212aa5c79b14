#pragma once

// The two files of the configuration folder, config.toml and credentials.toml, go to disk and
// come back only as regular files: a link to a pipe, a device or a socket would hand what is
// written to whoever reads the other end, or hold a reader up for ever.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/env_lookup.hpp"
#include "base/result.hpp"

namespace velk::core {

// Creates the configuration folder `dir` (owner-only) when it is missing, refuses a folder or
// file that is not the user's own (config_write_refusal), and replaces `dir / name` with
// `content`, owner-only from its first byte. A link is followed; a target that is not a regular
// file is refused and nothing is written. Returns the file's path; fails with the reason.
Result<std::filesystem::path, std::string> write_config_file(const std::filesystem::path& dir,
                                                             std::string_view name,
                                                             std::string_view content);

// Why a file of the configuration folder gave no content.
struct ConfigFileFailure {
    // The file or a folder on its way is not the user's own (core::distrust_text).
    bool untrusted = false;
    // What the user reads: the distrust, or why it could not be read ("Is a directory", "not a
    // regular file", the system's text).
    std::string text;
};

// Every byte of `dir / name`, read as platform::read_trusted_file reads it, the folders up to
// the user's home judged (`secret`: a file others may read is not trusted either). Absent when
// the folder or the file does not exist.
Result<std::optional<std::string>, ConfigFileFailure> read_config_file(
    const std::filesystem::path& dir, std::string_view name, bool secret, const EnvLookup& env);

}  // namespace velk::core
