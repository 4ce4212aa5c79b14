#pragma once

// velk init SHELL [--apply]: prints the shell-integration snippet with instructions, or adds it
// to the shell's start-up file after a backup copy.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/env_lookup.hpp"
#include "base/result.hpp"
#include "cli/commands/shell_snippets.hpp"
#include "cli/style.hpp"

namespace velk::cli {

// What init prints without --apply: header, the trimmed snippet between two rules, and how to
// install it.
std::string init_instructions_text(const ShellIntegration& integration, const Painter& out);

// The start-up file the shell itself reads, and how messages name it.
struct StartupFile {
    std::filesystem::path path;
    std::string shown;  // the table's "~/..." text, or the path where the shell was pointed away
};

// Where the shell reads its start-up file: zsh's in ZDOTDIR when that is set, fish's under
// XDG_CONFIG_HOME when that is an absolute path, else the table's "~/..." path in `home`. Fails
// with the message to print when that needs the home folder and `home` is absent.
Result<StartupFile, std::string> startup_file_for(const ShellIntegration& integration,
                                                  const EnvLookup& env,
                                                  const std::optional<std::filesystem::path>& home,
                                                  const Painter& err);

// Installs the snippet (or says why not), printing as it goes.
void init_command(const ShellIntegration& integration, bool apply, const EnvLookup& env);

}  // namespace velk::cli
