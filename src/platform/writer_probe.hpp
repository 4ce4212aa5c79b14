#pragma once

// Whether another program is writing a file.

#include <filesystem>

namespace velk::platform {

// True when some process holds the regular file `path` open for writing (on Linux, when the
// kernel refuses a read lease on it, or, where it grants none, as for a file of another owner,
// when one of the processes whose open files the user may see holds it so); false when nobody
// does or the system cannot tell (a writer of another user to a file without a lease, a file
// that cannot be opened).
bool held_open_for_writing(const std::filesystem::path& path);

}  // namespace velk::platform
