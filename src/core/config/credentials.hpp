#pragma once

// The bearer token that opens velk-api's question routes. It lives in `credentials.toml` beside
// the configuration, written by the client's login command; the server reads it again at every
// check, so a new token counts from the next request on.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/env_lookup.hpp"
#include "base/result.hpp"

namespace velk::core {

struct AuthSection {
    std::optional<std::string> token;

    bool operator==(const AuthSection&) const = default;
};

struct Credentials {
    std::optional<AuthSection> auth;

    bool operator==(const Credentials&) const = default;
};

// `credentials.toml` in the configuration folder; absent when that folder cannot be determined.
std::optional<std::filesystem::path> credentials_path(const EnvLookup& env);

// Reads a whole TOML text as Credentials: `auth` must be a table and its `token` a string (any
// TOML string form); other keys are ignored. Fails with a short description on a syntax error,
// a repeated key, or a value of the wrong type.
Result<Credentials, std::string> parse_credentials(std::string_view text);

// The stored token; absent on every failure (no folder, no file, unreadable, not UTF-8, not TOML,
// wrong shape, no `auth` table, no `token` key). Nothing is logged.
std::optional<std::string> load_token(const EnvLookup& env);

// True exactly when a non-empty token is stored and `given` has the same bytes. The comparison
// takes the same time wherever the two first differ, so the answer time does not tell an
// attacker how much of a guess was right.
bool verify_token(std::string_view given, const EnvLookup& env);

// The byte comparison behind verify_token: same length and same bytes, in time that depends only
// on the lengths.
bool constant_time_equals(std::string_view a, std::string_view b);

}  // namespace velk::core
