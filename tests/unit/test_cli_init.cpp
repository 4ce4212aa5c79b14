#include "cli/commands/init.hpp"

#include <gtest/gtest.h>

#include "core/text/utf8.hpp"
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
        {"bash", "~/.bashrc", 769,
         "if [[ $- == *i* ]]; then\n    bind -x '\"\\C-x\\C-a\": velk_inline'\nfi\n"},
        {"zsh", "~/.zshrc", 510, "bindkey '^X^A' velk_inline\n"},
        {"fish", "~/.config/fish/conf.d/velk.fish", 537,
         "bind \\cx\\ca velk_inline\nbind -M insert \\cx\\ca velk_inline\n"},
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
        // A question that starts with a dash is still the question.
        EXPECT_NE(integration->snippet.find("velk ask -- "), std::string_view::npos) << c.shell;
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

// The file each shell really reads: zsh's follows ZDOTDIR, fish's XDG_CONFIG_HOME (when it is
// an absolute path, as the shells themselves require); without a home the others are refused.
TEST(Init, StartupFileIsTheOneTheShellReads) {
    namespace fs = std::filesystem;
    // Absolute on every system ("/" here, a drive's root on Windows).
    const fs::path root = fs::current_path().root_path();
    const fs::path home = root / "home" / "ana";
    const std::string zdotdir = (root / "etc" / "zdot").string();
    const std::string config = (root / "x" / "cfg").string();
    const struct {
        const char* shell;
        test::Variables env;
        std::optional<fs::path> home;
        std::optional<fs::path> path;  // absent: refused
        const char* shown;             // null: the path itself
    } cases[] = {
        {"bash", {}, home, home / ".bashrc", "~/.bashrc"},
        {"zsh", {}, home, home / ".zshrc", "~/.zshrc"},
        {"zsh", {{"ZDOTDIR", zdotdir}}, std::nullopt, fs::path(zdotdir) / ".zshrc", nullptr},
        {"zsh", {{"ZDOTDIR", ""}}, home, home / ".zshrc", "~/.zshrc"},
        {"fish",
         {},
         home,
         home / ".config/fish/conf.d/velk.fish",
         "~/.config/fish/conf.d/velk.fish"},
        {"fish",
         {{"XDG_CONFIG_HOME", config}},
         home,
         fs::path(config) / "fish/conf.d/velk.fish",
         nullptr},
        {"fish",
         {{"XDG_CONFIG_HOME", "rel"}},
         home,
         home / ".config/fish/conf.d/velk.fish",
         "~/.config/fish/conf.d/velk.fish"},
        {"bash", {{"ZDOTDIR", zdotdir}}, std::nullopt, std::nullopt, nullptr},
        {"fish", {}, std::nullopt, std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        const auto found = startup_file_for(*shell_integration(c.shell), test::env_of(c.env),
                                            c.home, Painter(false));
        if (!c.path) {
            ASSERT_FALSE(found) << c.shell;
            EXPECT_EQ(found.error(),
                      "Error: No se pudo determinar la carpeta personal (HOME); no se escribio "
                      "nada.\n");
            continue;
        }
        ASSERT_TRUE(found) << c.shell << " " << c.path->string();
        EXPECT_EQ(found->path, *c.path);
        EXPECT_EQ(found->shown, c.shown != nullptr ? c.shown : core::path_text(*c.path));
    }
}

}  // namespace
}  // namespace velk::cli
