#pragma once

// Whether the configuration folder and its files are the user's own, the way a careful daemon
// judges its key files: another user who may write the folder can swap the token that opens
// velk-api's gate or the endpoint every question goes to.

#include <filesystem>
#include <optional>
#include <string>

namespace velk::core {

// Why `file` and the folder `dir` that holds it cannot be trusted to hold only what the user
// wrote: the folder or the file (links followed) is owned by another user (the administrator
// aside) or writable by users outside its owner and group, or who may write it cannot be told.
// The text names the path and what to run. Absent when both are the user's own; a file that is
// not there yet is fine.
std::optional<std::string> config_distrust(const std::filesystem::path& dir,
                                           const std::filesystem::path& file);

// Why nothing may be written as `file` into the folder `dir`: the folder is not the user's own
// (as for config_distrust), or the file belongs to another user, who would keep it and read
// what is written. A file that others may write is no reason: the private replacement ends that.
std::optional<std::string> config_write_refusal(const std::filesystem::path& dir,
                                                const std::filesystem::path& file);

}  // namespace velk::core
