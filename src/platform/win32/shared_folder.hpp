#pragma once

// Links in folders that other users may add to (C:\Users\Public, ProgramData): the rule a POSIX
// kernel applies to its shared sticky folders, that such a link is followed only when the user
// or the folder's owner made it, since anyone else may have laid it as a trap.

#include <windows.h>

#include <filesystem>

namespace velk::platform::win32 {

// True when `acl`, a folder's access list, lets an account other than `user`, `owner` (the
// folder's owner) and the system's own (LocalSystem, the Administrators) add a file or a folder
// to it. A missing list lets everyone.
bool others_may_add_to(const ACL* acl, PSID owner, PSID user);

// True when `link`, itself not followed, stands in a folder that others may add to and is
// owned by neither the user, nor the folder's owner, nor the system's own accounts; also when
// its owner cannot be read there.
bool left_by_another_user(const std::filesystem::path& link);

}  // namespace velk::platform::win32
