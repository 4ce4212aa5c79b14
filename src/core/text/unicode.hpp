#pragma once

// Unicode text helpers over UTF-8, backed by ICU. Case mapping is the full mapping of the root
// locale, never an ASCII fold: "İ" lower-cases to two code points, "ß" upper-cases to "SS" and the
// Kelvin sign lower-cases to "k", so a look-alike capital cannot dodge a keyword test.

#include <string>
#include <string_view>

namespace velk::core {

// Full Unicode lower-casing (root locale). Bytes that are not well-formed UTF-8 are copied
// through unchanged, so nothing of the input is lost.
std::string to_lower(std::string_view text);

// Full Unicode upper-casing (root locale); ill-formed bytes are copied through unchanged.
std::string to_upper(std::string_view text);

// Whether the code point has the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// Whether the code point is a format character (general category Cf: soft hyphen, zero-width
// characters, bidirectional marks, tags, ...), which changes how text shows without showing.
bool is_format_character(char32_t code_point);

// The text without its leading and/or trailing Unicode white space. Ill-formed bytes are never
// white space.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// Number of Unicode scalar values in the text; each maximal ill-formed subpart counts as one.
std::size_t count_code_points(std::string_view text);

// Byte offset at which the code point of the given index starts (counted as by
// `count_code_points`), or the text's size when the index is past its end.
std::size_t code_point_offset(std::string_view text, std::size_t index);

}  // namespace velk::core
