#pragma once

// The user's folders: configuration, profile, cache, the working folder, and private folders.

#include <filesystem>
#include <optional>
#include <string>

#include "base/env_lookup.hpp"
#include "base/result.hpp"

namespace velk::platform {

// The per-user folder for roaming application data: $XDG_CONFIG_HOME, else $HOME/.config.
// Absent when neither variable holds an absolute path.
std::optional<std::filesystem::path> roaming_app_data_dir(const EnvLookup& env);

// The user's profile (home) folder: $HOME, else the password database. Absent when unknown.
std::optional<std::filesystem::path> user_profile_dir(const EnvLookup& env);

// The user's cache folder for velk's own files: $XDG_CACHE_HOME/velk, else ~/.cache/velk, or
// the system's own place for such files. Absent when unknown.
std::optional<std::filesystem::path> velk_cache_dir(const EnvLookup& env);

// The process's working folder as UTF-8 (invalid bytes repaired by the caller); absent when it
// cannot be determined.
std::optional<std::filesystem::path> current_working_dir();

// Creates `dir` and any missing parents; folders it creates are owner-only (0700).
// Fails with the operating system's error text.
Result<void, std::string> create_private_dirs(const std::filesystem::path& dir);

}  // namespace velk::platform
