#pragma once

// Who besides the user may change or read a file or folder on Windows: its owner and the
// entries of its access list (DACL), judged by one set of rules for every caller. The user,
// SYSTEM and the Administrators may change anything the user has anyway.

#include <windows.h>

#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "platform/path_access.hpp"

namespace velk::platform::win32 {

// How much the rights to add entries count.
enum class AddRights : bool {
    Count,
    // In a folder above the one that holds the file, adding entries is harmless: only the rights
    // to rename, remove or re-permit what is in it count.
    Harmless,
};

// The access of the object open as `handle` (opened with READ_CONTROL).
Result<PathAccess, std::string> access_of(HANDLE handle, AddRights add);

// The same for the object `path` names.
Result<PathAccess, std::string> access_at(const std::filesystem::path& path);

}  // namespace velk::platform::win32
