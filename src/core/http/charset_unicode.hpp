#pragma once

// UTF-16 and UTF-32 bodies read into UTF-8, the same way on every system (the Windows code
// pages for them are not open to MultiByteToWideChar).

#include <string>
#include <string_view>

#include "core/http/charset_table.hpp"

namespace velk::core {

// `bytes` in the portable form `form` (not `Converter`) as UTF-8. The plain forms take their
// byte order from a leading byte-order mark, which is dropped, and are big-endian without one;
// the forms with a byte order keep such a mark as U+FEFF. An unpaired surrogate, a value past
// U+10FFFF and bytes left over at the end become U+FFFD each. ASCII keeps its bytes below 0x80
// and reads each other one as U+FFFD.
std::string decode_unicode_form(CharsetForm form, std::string_view bytes);

}  // namespace velk::core
