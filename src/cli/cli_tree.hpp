#pragma once

// Reading the CLI11 command tree: its commands, their arguments and their names.

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace velk::cli {

// Every named subcommand of `app`, in definition order.
std::vector<const CLI::App*> named_subcommands(const CLI::App& app);

// The subcommand of `app` called `name`; null when there is none.
const CLI::App* subcommand_named(const CLI::App& app, const std::string& name);

// The arguments of `app` that the user writes: positionals and options, without help and
// version.
std::vector<const CLI::Option*> user_arguments(const CLI::App& app);

// True for an option that takes no value.
bool is_flag_option(const CLI::Option& opt);

// The words that select `app` from the root: {"config", "set"}; empty for the root.
std::vector<std::string> command_words(const CLI::App& app);

}  // namespace velk::cli
