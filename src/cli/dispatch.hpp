#pragma once

// The client's main body: prepare the console, parse the command line, run one command.

#include <optional>
#include <string>

#include "cli/cli.hpp"
#include "cli/output_mode.hpp"

namespace velk::cli {

// How ask, cmd and review deliver their answer: a file when -o/--output is given (it wins over
// --raw), else bare commands with --raw, else the formatted answer.
OutputMode output_mode_for(bool raw, const std::optional<std::string>& output);

// Runs the one operation that carries out `command` and returns when it has returned.
void run_command(Commands command);

// Switches the console to UTF-8 before anything is printed, parses the process arguments
// (help, version and refusals end the process there) and runs the chosen command.
void dispatch_command(int argc, const char* const* argv);

}  // namespace velk::cli
