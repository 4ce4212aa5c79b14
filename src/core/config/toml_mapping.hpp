#pragma once

// How the text of `config.toml` maps onto VelkConfig and how the record is written back.
// Pure functions: no state, no input or output of their own.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "core/config/config.hpp"

namespace velk::core {

// The active provider of a `provider` table that has no `active` key.
std::string default_active_provider();

// Parses the whole text as one TOML document (a leading UTF-8 byte-order mark is skipped) and
// maps its root table onto the record. Fails with the TOML reader's message, or with the
// mapping's message ("missing field `endpoint`", "invalid length ...", "invalid type: ...")
// followed by where in the document it happened.
Result<VelkConfig, std::string> parse_config_text(std::string_view text);

// The record as TOML text in the file's layout: tables provider, providers.<entry> and safety,
// fields in record order, absent ones left out, ending in a line feed. Fails when a text is not
// well-formed UTF-8, since such a file could never be read back.
Result<std::string, std::string> serialize_config(const VelkConfig& config);

}  // namespace velk::core
