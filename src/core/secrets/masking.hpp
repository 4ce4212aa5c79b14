#pragma once

// Keeps secrets off the screen and out of what is sent to a model: fixed key words, line by
// line, no regular expressions. All functions are pure and never fail.

#include <string>
#include <string_view>

namespace velk::core {

// A known secret masked for display: "****" below 9 characters, otherwise its first 3
// characters, "****" and its last 4. Counts and cuts by code point, never inside one.
std::string mask_value(std::string_view value);

// The text with every spelling of a known secret in it replaced by `mask_value` of the secret:
// as it stands, and as a server may echo it, each character written as itself, JSON's "\/" for
// "/", a "\uXXXX" escape or a percent-encoded byte (hex digits in either case), in any mix.
// The text comes back unchanged for an empty secret.
std::string mask_known_secret(std::string text, std::string_view secret);

// The text with every secret-bearing line masked by `mask_line`. Lines end at line feeds (a
// carriage return before one is dropped); the result joins them with bare line feeds and adds
// none at the end. The body of a PEM private-key block is masked too, up to its END line.
std::string mask_secrets(std::string_view text);

// One line masked: unchanged without a key word; else cut after its first "=" (or, without one,
// its first ":") followed by " [REDACTED]"; else "[REDACTED LINE]".
std::string mask_line(std::string_view line);

// Whether the line holds any secret key word, ignoring case (full Unicode lower-casing).
bool contains_secret(std::string_view line);

}  // namespace velk::core
