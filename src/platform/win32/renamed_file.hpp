#pragma once

// Where a file went when the system moved it aside under a name of its own choosing (as
// ReplaceFileW does with the file it replaces, and may leave it so when it fails).

#include <filesystem>
#include <optional>

#include "platform/files.hpp"

namespace velk::platform::win32 {

// The entry of `folder`, itself no link, that is the file `file` stamps (its volume and file
// id); absent when none is.
std::optional<std::filesystem::path> entry_of(const std::filesystem::path& folder,
                                              const FileStamp& file);

}  // namespace velk::platform::win32
