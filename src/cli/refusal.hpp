#pragma once

// Reports of refused command lines: what was wrong, an optional tip, the usage line of the
// command concerned and a pointer to its help.

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace velk::cli {

struct Refusal {
    std::string error;                  // shown after "error: "
    std::optional<std::string> tip;     // shown after "tip: "
    const CLI::App* command = nullptr;  // whose usage line is shown
};

// "error: ...", the tip, the usage line and "For more information, try '--help'.", each block
// separated by an empty line.
std::string format_refusal(const Refusal& refusal);

// The refusal for a CLI11 parse failure, read from the parser's state after `root.parse` threw:
// leftover arguments first (an unknown subcommand, option or extra value), then the failure
// itself (missing argument, missing value, repeated argument, invalid count).
Refusal diagnose_refusal(const CLI::App& root, const CLI::ParseError& error);

// "unrecognized subcommand 'NAME'" against `app`, with a tip when a subcommand name is close.
Refusal unrecognized_subcommand(const CLI::App& app, const std::string& name);

// The deepest subcommand that the parser selected; the root when none.
const CLI::App& selected_command(const CLI::App& root);

// The file name under which the program was started, without its folder.
std::string program_file_name(const std::string& argv0);

}  // namespace velk::cli
