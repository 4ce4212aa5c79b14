#pragma once

// Paths past MAX_PATH: the Win32 calls take them in the \\?\ form, which lifts the limit where
// the program's manifest alone does not (the system's own switch for long paths is off by
// default).

#include <filesystem>
#include <string>

namespace velk::platform::win32 {

// The name to hand a Win32 file call for `path`: the path as given while its full form stays
// within MAX_PATH (so device names and relative forms keep their meaning), else the full form
// with the \\?\ prefix (\\?\UNC\ for a share).
std::wstring system_name(const std::filesystem::path& path);

// A path the system gave in the \\?\ form, as an ordinary path where it has one.
std::filesystem::path ordinary_path(std::wstring name);

}  // namespace velk::platform::win32
