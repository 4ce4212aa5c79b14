#pragma once

// Bytes through open handles, as the Windows file code writes and copies them.

#include <windows.h>

#include <string_view>

namespace velk::platform::win32 {

// Writes all of `content` at the handle's position. False with the thread's last error set.
bool write_all(HANDLE file, std::string_view content);

// Copies what `from` holds, from its start, to `to` at its position. False with the thread's
// last error set.
bool copy_bytes(HANDLE from, HANDLE to);

}  // namespace velk::platform::win32
