#pragma once

// Writers of a file as the process table shows them, where no lease can tell.

#include <sys/stat.h>

namespace velk::platform::detail {

// True when a process whose open files this user may look into (the user's own, as a rule)
// holds `file`, known by its device and inode, open for writing. The files of other users'
// processes cannot be seen: for those the answer is false, as it is where /proc is missing.
bool seen_open_for_writing(const struct stat& file);

}  // namespace velk::platform::detail
