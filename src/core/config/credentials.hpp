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

// The held text when save_credentials has no configuration folder to write into.
inline constexpr std::string_view k_no_credentials_dir_text =
    "no se pudo determinar directorio de config";

// `credentials.toml` in the configuration folder; absent when that folder cannot be determined.
std::optional<std::filesystem::path> credentials_path(const EnvLookup& env);

// Reads a whole TOML text as Credentials: `auth` must be a table and its `token` a string (any
// TOML string form); other keys are ignored. Fails with a short description on a syntax error,
// a repeated key, or a value of the wrong type.
Result<Credentials, std::string> parse_credentials(std::string_view text);

// The whole text of the credentials file for `token`: two comment lines, an empty line, `[auth]`
// and `token = ` with the token as a TOML basic string (double quote, backslash and control
// characters escaped), each line ended by a line feed. `token` must be valid UTF-8.
std::string credentials_text(std::string_view token);

// Stores `token` as the whole credentials file, creating the configuration folder (owner-only)
// when it is missing. The file is replaced atomically and is readable by the user alone from its
// first byte, so a failure or an interrupted run leaves the previous file whole. Returns the
// file's path as UTF-8 text; fails with k_no_credentials_dir_text, a token that is not valid UTF-8
// (the reader could never read it back) or that holds a control character other than tab (the
// gate could never accept it), or the operating system's error text.
Result<std::string, std::string> save_credentials(std::string_view token, const EnvLookup& env);

// The stored token, read only from a file that no other user could have written or may read.
// Fails with "credentials not trusted: " and the reason (core::distrust_text) when the file, its
// folder or a folder above is owned by another user or writable by others, or the file is
// readable by others, for the caller to report; every other
// problem (no folder, no file, unreadable, not UTF-8, not TOML, wrong shape, no `auth` table, no
// `token` key) gives no token, silently.
Result<std::optional<std::string>, std::string> read_token(const EnvLookup& env);

// read_token with every failure as no token.
std::optional<std::string> load_token(const EnvLookup& env);

// True exactly when a non-empty token is stored and `given` has the same bytes. The comparison
// takes the same time wherever the two first differ, so the answer time does not tell an
// attacker how much of a guess was right. Fails as read_token does when the file is not trusted.
Result<bool, std::string> check_token(std::string_view given, const EnvLookup& env);

// check_token with an untrusted file as a failed check.
bool verify_token(std::string_view given, const EnvLookup& env);

// The byte comparison behind verify_token: same length and same bytes, in time that depends only
// on the lengths.
bool constant_time_equals(std::string_view a, std::string_view b);

}  // namespace velk::core
