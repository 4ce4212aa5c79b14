#pragma once

// What a file is to its users beyond its bytes: the attributes a user sets (hidden, system,
// archive, not indexed), its encryption and compression, its named streams and the access list
// set on the file itself. A new file that replaces an old one by a rename takes them over, as
// ReplaceFileW would.

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace velk::platform::win32 {

// The access entries of `acl` that were set on the file itself, as a new access list; the
// entries it inherits from its folder are left out, for the folder to hand down again. Empty
// when the list has none of its own.
std::vector<std::byte> own_entries(const ACL& acl);

// The attributes to create the file that replaces the one named `existing` with: encrypted
// where that one is, since a file is encrypted from its creation or only once no one holds it.
DWORD creation_attributes(const std::wstring& existing);

// Gives `fresh` (made with creation_attributes, open for reading and writing with WRITE_DAC)
// the user-set attributes, the compression and the named streams of the file named `existing`,
// and, with `access_list`, the access list set on it: a protected list whole, an inheriting one
// its own entries, merged with what the folder hands down. False when they could not be read
// or given, or when `existing` is encrypted and `fresh` is not.
bool keep_identity(const std::wstring& existing, HANDLE fresh, bool access_list);

}  // namespace velk::platform::win32
