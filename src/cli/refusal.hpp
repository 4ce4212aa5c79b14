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
// separated by an empty line; the error and the tip with their controls made visible.
std::string format_refusal(const Refusal& refusal);

// The first word of `words` (the arguments that `root` parsed) that no command could place:
// an unknown subcommand, option or extra value. CLI11 lets some of them through without
// failing, so this is asked after a successful parse too.
std::optional<Refusal> leftover_words(const CLI::App& root, const std::vector<std::string>& words);

// The refusal for a CLI11 parse failure, read from the parser's state after `root.parse` threw:
// leftover words first, then the failure itself (missing argument, missing value, repeated
// argument, invalid count).
Refusal diagnose_refusal(const CLI::App& root, const CLI::ParseError& error,
                         const std::vector<std::string>& words);

// "a value is required for '--output <OUTPUT>' but none was supplied".
Refusal missing_value(const CLI::App& app, const CLI::Option& opt);

// "unexpected value 'true' for '--raw' found; no more were expected".
Refusal value_for_flag(const CLI::App& app, const CLI::Option& opt, const std::string& value);

// "unrecognized subcommand 'NAME'" against `app`, with a tip when a subcommand name is close.
Refusal unrecognized_subcommand(const CLI::App& app, const std::string& name);

// The deepest subcommand that the parser selected; the root when none.
const CLI::App& selected_command(const CLI::App& root);

// The file name under which the program was started, without its folder.
std::string program_file_name(const std::string& argv0);

}  // namespace velk::cli
