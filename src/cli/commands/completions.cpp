/*
 * Turns a shell name into either its completion script or a Spanish refusal with usage lines. The
 * name is lower-cased once and looked up in the shared shell-family table. The command prints the
 * script half of the result to standard output and the refusal half to standard error.
 */
#include "cli/commands/completions.hpp"

#include "cli/console.hpp"
#include "core/text/unicode.hpp"
#include "core/text/visible_controls.hpp"
#include "platform/environment.hpp"

namespace velk::cli {

std::optional<CompletionShell> completion_shell_named(std::string_view lowered) {
    return core::shell_family_named(lowered);
}

CompletionsOutput completions_output(const std::string& shell, const Painter& err) {
    const std::string lowered = core::to_lower(shell);
    if (auto known = completion_shell_named(lowered)) {
        return {completion_script(*known), {}};
    }
    // The refusal echoes the lower-cased name, not the typed one, with control characters made
    // visible.
    std::string text =
        error_word(err) + " Shell '" + core::make_controls_visible(lowered) + "' no soportado.\n";
    text += "Opciones: bash, zsh, fish, powershell\n\n";
    text += err.paint("Uso", look::bold(fmt::terminal_color::white)) + ":\n";
    text += "  Bash:       velk completions bash >> ~/.bashrc\n";
    text += "  Zsh:        velk completions zsh >> ~/.zshrc\n";
    text += "  Fish:       velk completions fish > ~/.config/fish/completions/velk.fish\n";
    text += "  PowerShell: velk completions powershell >> $PROFILE\n";
    return {{}, text};
}

// Styling of the refusal follows the process environment through the standard-error Painter.
void completions_command(const std::string& shell) {
    const auto output =
        completions_output(shell, Painter::for_stderr(platform::process_environment()));
    print_to(stdout, output.out);
    print_to(stderr, output.err);
}

}  // namespace velk::cli
