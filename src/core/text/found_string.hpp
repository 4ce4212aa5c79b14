#pragma once

// How the record mappings' invalid-type texts show a string they found where another kind of
// value belongs.

#include <string>
#include <string_view>

namespace velk::core {

// `text` between double quotes: the quotation mark and the backslash escaped with a backslash,
// line feed, carriage return and tab as \n, \r and \t, any other control byte (and DEL) as
// \u{hex}; every other byte as it stands.
std::string quote_found_string(std::string_view text);

}  // namespace velk::core
