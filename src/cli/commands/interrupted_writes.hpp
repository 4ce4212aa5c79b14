#pragma once

// What the reports tell of the configuration files' interrupted writes: a copy of a file's old
// content that a write in place left when it was killed, which every later write of the file
// refuses until the user settles it.

#include <filesystem>
#include <string>
#include <vector>

#include "base/env_lookup.hpp"
#include "cli/style.hpp"

namespace velk::cli {

// One warning line for each copy of `file` in `copies`, saying how to settle it.
std::string interrupted_copies_text(const std::filesystem::path& file,
                                    const std::vector<std::filesystem::path>& copies,
                                    const Painter& err);

// The warnings for the configuration file and the credentials file as they stand; empty when
// neither has such a copy.
std::string config_interrupted_copies_text(const EnvLookup& env, const Painter& err);

}  // namespace velk::cli
