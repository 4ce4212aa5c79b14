#pragma once

// UTF-8 well-formedness, for texts that arrive as raw bytes (environment, paths, files).

#include <string>
#include <string_view>

namespace velk::core {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD, one per maximal ill-formed subpart.
std::string to_valid_utf8(std::string_view text);

}  // namespace velk::core
