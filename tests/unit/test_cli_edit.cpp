#include <gtest/gtest.h>

#include "cli/commands/edit.hpp"
#include "cli_test_env.hpp"

namespace velk::cli {
namespace {

TEST(CliEdit, PromptNamesTheLanguageAndTheExtension) {
    struct Case {
        const char* path;
        const char* language;
        const char* extension;
    };
    const std::vector<Case> cases = {
        {"main.py", "Python", "py"},
        {"x.h", "C", "h"},
        {"run.bash", "Bash", "bash"},
        {"x.kt", "el lenguaje del archivo", "kt"},
        {"Makefile", "el lenguaje del archivo", "sh"},
        {"x.ps1", "el lenguaje del archivo", "ps1"},
        {"x.PY", "el lenguaje del archivo", "PY"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(edit_prompt(c.path, "q"),
                  std::string("Genera SOLO codigo ") + c.language +
                      " puro. Sin wrappers, sin echo, sin explicaciones, sin markdown. Solo el "
                      "codigo fuente que va directamente en el archivo ." +
                      c.extension + ".\nSolicitud: q")
            << c.path;
    }
}

TEST(CliEdit, EditorChoiceAndDetection) {
    const auto env = env_of({{"EDITOR", ""}, {"VISUAL", "code -w"}, {"PATH", "/nonexistent"}});
    EXPECT_EQ(choose_editor(std::string("my editor"), env), "my editor");
    EXPECT_EQ(choose_editor(std::nullopt, env), "");
    EXPECT_EQ(choose_editor(std::nullopt, env_of({{"VISUAL", "code -w"}})), "code -w");
    EXPECT_EQ(choose_editor(std::nullopt, env_of({{"EDITOR", "\xff"}, {"PATH", "/nonexistent"}})),
              "vi");
}

TEST(CliEdit, OnlyNoDeclines) {
    for (const char* answer : {"n", "N", " no ", "No", "NO\r", "\u00a0n"}) {
        EXPECT_TRUE(declines(answer)) << answer;
    }
    for (const char* answer : {"", "s", "si", "yes", "nope", "n o"}) {
        EXPECT_FALSE(declines(answer)) << answer;
    }
}

}  // namespace
}  // namespace velk::cli
