#pragma once

// velk init SHELL [--apply]: prints the shell-integration snippet with instructions, or adds it
// to the shell's start-up file after a backup copy.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/env_lookup.hpp"
#include "cli/commands/shell_snippets.hpp"
#include "cli/style.hpp"

namespace velk::cli {

// What init prints without --apply: header, the trimmed snippet between two rules, and how to
// install it.
std::string init_instructions_text(const ShellIntegration& integration, const Painter& out);

// The start-up file's path: "~/" resolved against the home folder, else the text as it stands.
std::filesystem::path startup_file_path(std::string_view startup_file, const EnvLookup& env);

// Installs the snippet (or says why not), printing as it goes.
void init_command(const ShellIntegration& integration, bool apply, const EnvLookup& env);

}  // namespace velk::cli
