#pragma once

// A guard run before the TOML reader sees a file: the reader descends once per dotted key
// part, table and array, on the stack, so a file built to be deep would end the program.

#include <cstddef>
#include <optional>
#include <string_view>

namespace velk::core {

// Deeper than any real configuration or credentials file goes.
inline constexpr std::size_t k_toml_depth_limit = 100;

// Where a text first goes deeper than the limit (1-based, the column counted in bytes).
struct TomlDepthExcess {
    std::size_t line = 0;
    std::size_t column = 0;
};

// The depth counted is that of open arrays and inline tables plus the parts of the key or
// table name being read; strings and comments count nothing. A number with a point in a
// value counts as a part too, which keeps the count simple and never lets a deep text
// through. The text need not be valid TOML.
std::optional<TomlDepthExcess> toml_depth_excess(std::string_view text);

// The reader's words for the refusal, "nested deeper than 100 levels".
std::string_view toml_depth_text();

}  // namespace velk::core
