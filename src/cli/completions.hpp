#pragma once

// Shell-completion scripts generated from the CLI11 tree that parses the command line, so the
// scripts always offer exactly the program's subcommands and options.

#include <string>
#include <vector>

#include "cli/known_values.hpp"
#include "core/host/shell_names.hpp"

namespace CLI {
class App;
}

namespace velk::cli {

using CompletionShell = core::ShellFamily;

// The completion script for `shell` that completes the command `root.get_name()`: subcommand
// names with their about texts, the options of the command being typed, after `help` the names
// of the commands it describes, the `known` values of positional arguments, and file names for
// other positional values and option values.
std::string completion_script(const CLI::App& root, CompletionShell shell,
                              const std::vector<KnownValues>& known = {});

// The completion script of velk's own command line.
std::string completion_script(CompletionShell shell);

}  // namespace velk::cli
