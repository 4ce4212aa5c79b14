#pragma once

// Symbolic links and junctions, which the C++ library of this build cannot tell from the files
// and folders they lead to.

#include <windows.h>

#include <filesystem>
#include <functional>

#include "base/result.hpp"
#include "platform/file_replace.hpp"

namespace velk::platform::win32 {

// What stands at a path, its last component not followed.
struct PathEntry {
    enum Kind { Missing, File, Link };
    Kind kind = Missing;
    // A reparse point that is no link (a cloud placeholder, a deduplicated file): a file all the
    // same, but not one to open without following it.
    bool reparse_point = false;
    // A link whose target exists: that target, every link on the way followed.
    std::filesystem::path resolved;
    // A link: the path it names as it stores it, relative to the link's folder or absolute.
    std::filesystem::path target;
    // A link that another user made in a folder others may add to (see shared_folder.hpp).
    bool left_by_another_user = false;
};

using EntryLookup = std::function<Result<PathEntry, DWORD>(const std::filesystem::path&)>;

// Where a write to `given` lands, as on POSIX systems: `given` itself when it is no link, else
// the file its links end at, or, where they end at nothing, the missing file the last one
// names (created there, so the link stays a link). Fails with the system's error text, also
// for a loop; refuses a link that another user left in a folder others may add to, naming it.
Result<std::filesystem::path, ReplaceError> follow_links(const std::filesystem::path& given,
                                                         const EntryLookup& look_up);

// The path `file` has once every link is followed, in its ordinary form; empty when the system
// cannot tell.
std::filesystem::path final_path(HANDLE file);

// The file system's own answer for `path`.
Result<PathEntry, DWORD> look_up_entry(const std::filesystem::path& path);

}  // namespace velk::platform::win32
