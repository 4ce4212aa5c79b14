/*
 * Tests completion_script, which writes a bash, zsh, fish or PowerShell completion script from the
 * CLI11 command tree. tree_words walks the tree that build_cli_command returns and collects every
 * option and subcommand name in the form the given shell writes it, and each name must appear in
 * the script as a whole word. Other tests check that each script registers the command under the
 * app's name, and that help texts are quoted by each shell's own rules.
 */
#include "cli/completions.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "cli/cli.hpp"
#include "cli/help_formatter.hpp"

namespace velk::cli {
namespace {

// Lists all four shells, so a loop over it covers every script format.
const CompletionShell k_shells[] = {CompletionShell::Bash, CompletionShell::Zsh,
                                    CompletionShell::Fish, CompletionShell::PowerShell};

// Every subcommand and every option name anywhere in the tree, as the shell's script writes it.
std::vector<std::string> tree_words(const CLI::App& app, CompletionShell shell) {
    // Fish scripts write options as -l 'name' and -s 'x', while the other shells use the dashed
    // forms.
    const bool fish = shell == CompletionShell::Fish;
    std::vector<std::string> words;
    for (const CLI::Option* opt : app.get_options()) {
        for (const auto& name : opt->get_lnames()) {
            words.push_back(fish ? "-l '" + name + "'" : "--" + name);
        }
        for (const auto& name : opt->get_snames()) {
            words.push_back(fish ? "-s '" + name + "'" : "-" + name);
        }
    }
    // Recursing into each named subcommand collects words from every depth of the tree.
    for (const CLI::App* sub : named_subcommands(app)) {
        words.push_back(sub->get_name());
        auto below = tree_words(*sub, shell);
        words.insert(words.end(), below.begin(), below.end());
    }
    return words;
}

TEST(Completions, EveryScriptCoversTheWholeTree) {
    auto root = build_cli_command();
    for (const CompletionShell shell : k_shells) {
        const auto words = tree_words(*root, shell);
        // A floor on the count keeps an empty walk from passing without checking anything.
        ASSERT_GT(words.size(), 40u);
        const std::string script = completion_script(*root, shell);
        for (const auto& word : words) {
            // A whole word: "set" inside "reset" or "explain" inside "explain-log" does not count.
            const std::regex whole("(^|[^a-z-])" + word + "([^a-z-]|$)");
            EXPECT_TRUE(std::regex_search(script, whole)) << static_cast<int>(shell) << " " << word;
        }
        // Nested actions are reached through their parent.
        EXPECT_NE(script.find("velk__config,set"), std::string::npos);
        EXPECT_NE(script.find("velk__provider,test"), std::string::npos);
    }
}

// No PowerShell runs here: its script is read for the slots the other shells are tested with,
// the one that depends on the value before ahead of the one that does not.
TEST(Completions, PowerShellOffersHelpNamesAndKnownValues) {
    auto root = build_cli_command();
    const std::string script =
        completion_script(*root, CompletionShell::PowerShell, known_values());
    // The case for position 1 after 'provider' must come before the catch-all case for position 0.
    const auto provider = script.find("'velk__config__set,1,provider' {");
    const auto keys = script.find("'velk__config__set,0,*' {");
    ASSERT_NE(provider, std::string::npos);
    ASSERT_NE(keys, std::string::npos);
    EXPECT_LT(provider, keys);
    // The search starts at the provider case, so the known provider value must be offered at or
    // after it.
    EXPECT_NE(script.find("'velk-cloud', 'velk-cloud', 'ParameterValue'", provider),
              std::string::npos);
    EXPECT_NE(script.find("'velk__help,0,*' { [System.Management.Automation.CompletionResult]::new("
                          "'ask'"),
              std::string::npos);
    EXPECT_NE(script.find("'velk__init,0,*' {"), std::string::npos);
    // The options that take a value, short and long forms alike, are gathered into one list.
    EXPECT_NE(script.find("$valueOptions = @('-o', '--output', "), std::string::npos);
}

TEST(Completions, ScriptsRegisterTheCommandName) {
    // A bare app named velk is enough to check the registration lines.
    CLI::App app("demo", "velk");
    EXPECT_NE(completion_script(app, CompletionShell::Bash)
                  .find("complete -F _velk -o bashdefault -o default velk\n"),
              std::string::npos);
    EXPECT_EQ(completion_script(app, CompletionShell::Zsh).rfind("#compdef velk\n", 0), 0u);
    EXPECT_NE(completion_script(app, CompletionShell::Zsh).find("compdef _velk velk"),
              std::string::npos);
    EXPECT_NE(completion_script(app, CompletionShell::Fish).find("complete -c velk "),
              std::string::npos);
    EXPECT_NE(completion_script(app, CompletionShell::PowerShell)
                  .find("Register-ArgumentCompleter -Native -CommandName 'velk'"),
              std::string::npos);
}

TEST(Completions, TextsAreQuotedForEachShell) {
    CLI::App app("demo", "velk");
    // One description mixes a quote, colon, dollar, backtick and backslash. Zsh closes and reopens
    // the quote and escapes the colon, fish escapes the quote and doubles the backslash, and
    // PowerShell doubles the quote.
    app.add_subcommand("run", "it's a: $HOME `x` \\ test");
    EXPECT_NE(
        completion_script(app, CompletionShell::Zsh).find("'run:it'\\''s a\\: $HOME `x` \\ test'"),
        std::string::npos);
    EXPECT_NE(
        completion_script(app, CompletionShell::Fish).find("-d 'it\\'s a: $HOME `x` \\\\ test'"),
        std::string::npos);
    EXPECT_NE(
        completion_script(app, CompletionShell::PowerShell).find("'it''s a: $HOME `x` \\ test'"),
        std::string::npos);
}

}  // namespace
}  // namespace velk::cli
