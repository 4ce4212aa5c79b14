#pragma once

// UTF-8 and the system's wide (UTF-16) texts at the Windows boundary.

#include <string>
#include <string_view>

namespace velk::platform {

// UTF-8 to UTF-16; ill-formed bytes become U+FFFD.
std::wstring to_wide(std::string_view text);

// UTF-16 to UTF-8. An unpaired surrogate, which has no UTF-8 form, is kept as its three-byte
// pattern, so the result is not valid UTF-8 and readers that require it see the text as broken
// rather than silently changed.
std::string from_wide(std::wstring_view text);

// The text with every unpaired surrogate replaced by U+FFFD.
std::wstring repair_wide(std::wstring_view text);

}  // namespace velk::platform
