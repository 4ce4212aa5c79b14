#pragma once

// Shell-completion scripts generated from the CLI11 tree that parses the command line, so the
// scripts always offer exactly the program's subcommands and options.

#include <string>

#include "core/host/shell_names.hpp"

namespace CLI {
class App;
}

namespace velk::cli {

using CompletionShell = core::ShellFamily;

// The completion script for `shell` that completes the command `root.get_name()`: subcommand
// names with their about texts, the options of the command being typed, and file names for
// positional values and option values.
std::string completion_script(const CLI::App& root, CompletionShell shell);

// The completion script of velk's own command line.
std::string completion_script(CompletionShell shell);

}  // namespace velk::cli
