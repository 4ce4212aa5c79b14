#pragma once

// Charset conversion of reply bodies. Which charsets are known, and how the Unicode forms are
// read, is one portable table and decoder; the legacy charsets go to the system's converters,
// one source per system (ICU's, or the Windows code pages).

#include <optional>
#include <string>
#include <string_view>

#include "core/http/charset_table.hpp"

namespace velk::core {

// `bytes` in the named charset as UTF-8; absent when the charset is unknown or the conversion
// fails, so the caller can fall back to reading the bytes as UTF-8.
std::optional<std::string> convert_to_utf8(const std::string& charset, std::string_view bytes);

// `bytes` of a charset read through a converter, as UTF-8, by the system's converters; bytes
// the charset cannot decode become U+FFFD. Absent when the conversion fails.
std::optional<std::string> convert_with_system(const KnownCharset& charset, std::string_view bytes);

}  // namespace velk::core
