#pragma once

// The extended attributes a file carries beyond its mode: access lists and the user's own.

#include <filesystem>

namespace velk::platform {

// Gives the new file open as `to` every extended attribute of `from` (not followed when a
// link), the access list among them unless `with_access_list` is false. False when one could not
// be given: a new file would then lose what the old one had.
bool copy_extended_attributes(const std::filesystem::path& from, int to, bool with_access_list);

}  // namespace velk::platform
