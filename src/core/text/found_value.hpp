#pragma once

// How the JSON and TOML record mappings name a value they found where another kind belongs, as
// in "invalid type: integer `5`, expected a string".

#include <cstdint>
#include <string>
#include <string_view>

namespace velk::core {

// `text` between double quotes: the quotation mark and the backslash escaped with a backslash,
// line feed, carriage return and tab as \n, \r and \t, any other control byte (and DEL) as
// \u{hex}; every other byte as it stands.
std::string quote_found_string(std::string_view text);

// "string " and the quoted text.
std::string found_string(std::string_view text);

// "integer `42`", "integer `-7`".
std::string found_integer(std::int64_t value);
std::string found_integer(std::uint64_t value);

// "floating point `0.5`": the shortest text that reads back as the same double, with ".0" added
// when it has neither a point nor an exponent ("2.0", but "1e+300"); "NaN", "inf" and "-inf"
// for the values without digits.
std::string found_float(double value);

// "boolean `true`", "boolean `false`".
std::string found_boolean(bool value);

// "invalid type: <found>, expected <expected>".
std::string invalid_type_text(std::string_view found, std::string_view expected);

}  // namespace velk::core
