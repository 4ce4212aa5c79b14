#include "cli/commands/shell_snippets.hpp"

#include "core/host/shell_names.hpp"

namespace velk::cli {

namespace {

constexpr std::string_view k_bash_snippet = R"SNIPPET(
# VELK Inline Integration
# Add this to your ~/.bashrc or source this file

# Function: type "# VELK: your question" and press Ctrl+X Ctrl+A
velk_inline() {
    local BUFFER="$READLINE_LINE"
    if [[ "$BUFFER" == "# VELK:"* ]]; then
        local QUESTION="${BUFFER#"# VELK:"}"
        QUESTION="${QUESTION## }"  # trim leading space
        printf '%s\n' "$BUFFER"  # bash has cleared the line: show the question again
        velk ask -- "$QUESTION"
        READLINE_LINE=""
        READLINE_POINT=0
    fi
}

# Bind Ctrl+X Ctrl+A to trigger VELK inline (interactive shells only)
if [[ $- == *i* ]]; then
    bind -x '"\C-x\C-a": velk_inline'
fi

# Alias for quick access
alias a='velk ask'
alias ae='velk explain'
alias ap='velk powershell'
alias ad='velk doctor'
)SNIPPET";

constexpr std::string_view k_zsh_snippet = R"SNIPPET(
# VELK Inline Integration for Zsh
# Add this to your ~/.zshrc or source this file

# Widget: type "# VELK: your question" and press Ctrl+X Ctrl+A
velk_inline() {
    if [[ "$BUFFER" == "# VELK:"* ]]; then
        local QUESTION="${BUFFER#"# VELK:"}"
        QUESTION="${QUESTION## }"
        zle -I
        velk ask -- "$QUESTION"
        BUFFER=""
    fi
}

zle -N velk_inline
bindkey '^X^A' velk_inline

# Aliases
alias a='velk ask'
alias ae='velk explain'
alias ap='velk powershell'
alias ad='velk doctor'
)SNIPPET";

constexpr std::string_view k_fish_snippet = R"SNIPPET(
# VELK Inline Integration for Fish
# Add this to ~/.config/fish/conf.d/velk.fish

function velk_inline
    set -l buf (commandline)
    if string match -q '# VELK:*' $buf
        set -l question (string replace '# VELK:' '' $buf | string trim)
        echo ""
        velk ask -- $question
        commandline -r ""
        commandline -f repaint
    end
end

bind \cx\ca velk_inline
bind -M insert \cx\ca velk_inline

# Abbreviations
abbr -a a 'velk ask'
abbr -a ae 'velk explain'
abbr -a ap 'velk powershell'
abbr -a ad 'velk doctor'
)SNIPPET";

}  // namespace

std::optional<ShellIntegration> shell_integration(std::string_view shell) {
    switch (core::shell_family_named(shell).value_or(core::ShellFamily::PowerShell)) {
        case core::ShellFamily::Bash:
            return ShellIntegration{"bash", "~/.bashrc", k_bash_snippet};
        case core::ShellFamily::Zsh:
            return ShellIntegration{"zsh", "~/.zshrc", k_zsh_snippet};
        case core::ShellFamily::Fish:
            return ShellIntegration{"fish", "~/.config/fish/conf.d/velk.fish", k_fish_snippet};
        case core::ShellFamily::PowerShell:
            // The key binding is written for the line editors of bash, zsh and fish only.
            break;
    }
    return std::nullopt;
}

}  // namespace velk::cli
