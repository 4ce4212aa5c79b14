#pragma once

// Finding a program on PATH, in process.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/env_lookup.hpp"

namespace velk::platform {

// The program file that `name` stands for, searched in process: a name with a folder in it as
// it stands, else the first executable file of that name on PATH. On Windows the current folder
// is never searched (only PATH's absolute folders), and a name without a program's extension is
// tried with each of PATHEXT's that a process can be started from (.com, .exe, .bat, .cmd).
std::optional<std::filesystem::path> find_in_path(std::string_view name, const EnvLookup& env);

}  // namespace velk::platform
