#pragma once

// The completions command: prints the completion script for a shell.

#include <optional>
#include <string>
#include <string_view>

#include "cli/completions.hpp"
#include "cli/style.hpp"

namespace velk::cli {

// The shell for an already lower-cased name: "bash", "zsh", "fish", or "powershell", "pwsh"
// and "ps"; absent for any other name.
std::optional<CompletionShell> completion_shell_named(std::string_view lowered);

// What the command prints: the script on standard output, or the refusal (with the lower-cased
// name and the usage lines, styled by `err`) on standard error.
struct CompletionsOutput {
    std::string out;
    std::string err;
};
CompletionsOutput completions_output(const std::string& shell, const Painter& err);

// Writes the script for `shell` (any mix of capitals) to standard output, or the refusal to
// standard error. Never fails.
void completions_command(const std::string& shell);

}  // namespace velk::cli
