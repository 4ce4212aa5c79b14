#pragma once

// Charset conversion of reply bodies; each system links one source (ICU's converters, or the
// system's code pages on Windows).

#include <optional>
#include <string>
#include <string_view>

namespace velk::core {

// `bytes` in the named charset as UTF-8; absent when the charset is unknown or the conversion
// fails, so the caller can fall back to reading the bytes as UTF-8.
std::optional<std::string> convert_to_utf8(const std::string& charset, std::string_view bytes);

}  // namespace velk::core
