#include "cli/commands/init.hpp"

#include <gtest/gtest.h>

#include "platform/folders.hpp"
#include "support/env.hpp"

namespace velk::cli {
namespace {

TEST(Init, EachShellHasItsFileAndSnippet) {
    const struct {
        const char* shell;
        const char* file;
        std::size_t bytes;
        std::string_view binding;
    } cases[] = {
        {"bash", "~/.bashrc", 638, "bind -x '\"\\C-x\\C-a\": velk_inline'\n"},
        {"zsh", "~/.zshrc", 533, "bindkey '^X^A' velk_inline\n"},
        {"fish", "~/.config/fish/conf.d/velk.fish", 469, "bind \\cx\\ca velk_inline\n"},
    };
    for (const auto& c : cases) {
        const auto integration = shell_integration(c.shell);
        ASSERT_TRUE(integration) << c.shell;
        EXPECT_EQ(integration->startup_file, c.file);
        EXPECT_EQ(integration->snippet.size(), c.bytes) << c.shell;
        EXPECT_EQ(integration->snippet.substr(0, 2), "\n#");
        EXPECT_EQ(integration->snippet.back(), '\n');
        EXPECT_NE(integration->snippet.find(k_integration_marker), std::string_view::npos);
        EXPECT_NE(integration->snippet.find(c.binding), std::string_view::npos) << c.shell;
        EXPECT_EQ(integration->snippet.find(" \n"), std::string_view::npos) << c.shell;
    }
    EXPECT_FALSE(shell_integration("Bash"));
    EXPECT_FALSE(shell_integration("powershell"));
}

TEST(Init, InstructionsShowTheTrimmedSnippetBetweenRules) {
    const auto zsh = *shell_integration("zsh");
    std::string rule;
    for (int i = 0; i < 50; ++i) {
        rule += "\u2500";
    }
    const std::string trimmed(zsh.snippet.substr(1, zsh.snippet.size() - 2));
    EXPECT_EQ(init_instructions_text(zsh, Painter(false)),
              "\nVELK Init\n\n  Shell: zsh\n\n"
              "Agrega esto a tu archivo de configuracion:\n" +
                  rule + "\n" + trimmed + "\n" + rule +
                  "\n\n"
                  "Uso:\n"
                  "   1. Copia el bloque anterior a ~/.zshrc\n"
                  "  2. Recarga: source ~/.zshrc\n"
                  "  3. Escribe: # VELK: tu pregunta y presiona Ctrl+X Ctrl+A\n"
                  "\nO aplica automaticamente:\n"
                  "  velk init zsh --apply\n"
                  "\n[EXPERIMENTAL] Esta funcionalidad esta en desarrollo.\n\n");
    const std::string coloured = init_instructions_text(zsh, Painter(true));
    EXPECT_NE(coloured.find("\x1b[97m# VELK: tu pregunta\x1b[0m y presiona "
                            "\x1b[33mCtrl+X Ctrl+A\x1b[0m"),
              std::string::npos);
    EXPECT_NE(coloured.find("  \x1b[32mvelk\x1b[0m init zsh \x1b[33m--apply\x1b[0m\n"),
              std::string::npos);
}

// The profile folder is the system's to find (HOME on POSIX systems, the known folder on
// Windows); the path is only read, never written.
TEST(Init, StartupFileResolvesAgainstTheProfileFolder) {
    const EnvLookup env = test::env_of({{"HOME", "/home/ana"}});
    const auto home = platform::user_profile_dir(env);
    ASSERT_TRUE(home);
    EXPECT_EQ(startup_file_path("~/.config/fish/conf.d/velk.fish", env),
              *home / ".config/fish/conf.d/velk.fish");
    EXPECT_EQ(startup_file_path("/etc/bashrc", env), "/etc/bashrc");
    EXPECT_EQ(startup_file_path("~x", env), "~x");
}

}  // namespace
}  // namespace velk::cli
