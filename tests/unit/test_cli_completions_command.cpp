#include "cli/commands/completions.hpp"

#include <gtest/gtest.h>

namespace velk::cli {
namespace {

TEST(CompletionsCommand, ShellNamesInAnyCaseChooseTheScript) {
    const Painter plain(false);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"bash", "# bash completion for velk\n"}, {"BASH", "# bash completion for velk\n"},
        {"Bash", "# bash completion for velk\n"}, {"zsh", "#compdef velk\n"},
        {"Fish", "# fish completion for velk\n"}, {"powershell", "# PowerShell completion"},
        {"PS", "# PowerShell completion"},        {"Pwsh", "# PowerShell completion"},
    };
    for (const auto& [name, start] : cases) {
        const auto output = completions_output(name, plain);
        EXPECT_EQ(output.out.rfind(start, 0), 0u) << name;
        EXPECT_TRUE(output.err.empty()) << name;
    }
}

TEST(CompletionsCommand, UnknownShellIsRefusedWithItsLowerCasedName) {
    const auto output = completions_output("TCSH", Painter(false));
    EXPECT_TRUE(output.out.empty());
    EXPECT_EQ(output.err,
              "Error: Shell 'tcsh' no soportado.\n"
              "Opciones: bash, zsh, fish, powershell\n"
              "\n"
              "Uso:\n"
              "  Bash:       velk completions bash >> ~/.bashrc\n"
              "  Zsh:        velk completions zsh >> ~/.zshrc\n"
              "  Fish:       velk completions fish > ~/.config/fish/completions/velk.fish\n"
              "  PowerShell: velk completions powershell >> $PROFILE\n");
    // Lower-casing is Unicode's, not ASCII's; no other shell the generator could know is offered.
    EXPECT_NE(completions_output("ÉLVISH", Painter(false)).err.find("Shell 'élvish'"),
              std::string::npos);
    EXPECT_FALSE(completion_shell_named("elvish"));
    EXPECT_FALSE(completion_shell_named("cmd"));
}

TEST(CompletionsCommand, RefusalColoursItsTwoWords) {
    const auto output = completions_output("elvish", Painter(true));
    EXPECT_EQ(output.err.rfind("\x1b[1m\x1b[31mError:\x1b[0m Shell 'elvish' no soportado.\n", 0),
              0u)
        << output.err;
    EXPECT_NE(output.err.find("\x1b[1m\x1b[37mUso\x1b[0m:\n"), std::string::npos) << output.err;
}

}  // namespace
}  // namespace velk::cli
