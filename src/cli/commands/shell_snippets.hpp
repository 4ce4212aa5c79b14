#pragma once

// The shell-integration snippets that velk init prints or installs: a Ctrl+X Ctrl+A binding that
// asks the question typed after "# VELK:" on the command line, and short aliases.

#include <optional>
#include <string_view>

namespace velk::cli {

// Every snippet holds this text; a start-up file that does already holds the integration.
inline constexpr std::string_view k_integration_marker = "VELK Inline Integration";

struct ShellIntegration {
    std::string_view shell;         // "bash", "zsh" or "fish"
    std::string_view startup_file;  // as written, also in messages: "~/.bashrc"
    std::string_view snippet;       // starts with an empty line, ends with a line feed
};

// The integration for a shell name, matched exactly (case-sensitive); absent for any other.
std::optional<ShellIntegration> shell_integration(std::string_view shell);

}  // namespace velk::cli
