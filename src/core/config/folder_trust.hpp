#pragma once

// Whether the configuration folder and its files are the user's own, the way a careful daemon
// judges its key files: another user who may write the folder, a folder above it or a file can
// swap the token that opens velk-api's gate or the endpoint every question goes to.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/trusted_file.hpp"

namespace velk::core {

// What the user reads of a distrust: the path (the configuration folder named as such), who
// else may change or read it, and the command that ends it.
std::string distrust_text(const platform::Distrust& distrust);

// Why nothing may be written as `file` into the folder `dir`: the folder is not the user's own
// (another owner, writable by others), or the file belongs to another user, who would keep it and
// read what is written. A file that others may write or read is no reason: the private
// replacement ends that.
std::optional<std::string> config_write_refusal(const std::filesystem::path& dir,
                                                const std::filesystem::path& file);

}  // namespace velk::core
