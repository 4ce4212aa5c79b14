// The completion scripts of the real velk, loaded into the real shells.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.hpp"

namespace velk::test {
namespace {

// Drives an interactive zsh through a pseudo-terminal: loads compinit and the script, types
// the line followed by Tab and prints what the terminal showed once `VELK_EXPECT` appeared.
constexpr const char* k_zsh_driver = R"zsh(zmodload zsh/zpty || exit 3
zpty z zsh -f -i
zpty -w z "PS1='%% '; autoload -Uz compinit; compinit -u -D; source ${(q)VELK_SCRIPT}; setopt nobeep; print READY\$((40+2))"
zpty -r z out '*READY42*' || exit 4
zpty -w -n z "$VELK_LINE"$'\t'
zpty -r z out "*${VELK_EXPECT}*" || exit 5
print -r -- "$out"
zpty -d z
)zsh";

class CliCompletions : public ::testing::Test {
protected:
    // Writes the script that `velk completions <shell>` prints and returns its path.
    std::string script_for(const std::string& shell) {
        const auto result = run_process({VELK_CLI_BINARY, "completions", shell});
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_TRUE(result.err.empty()) << result.err;
        return m_dir.write("velk." + shell, result.out).string();
    }

    // The words bash offers for the command line `words`, the last one being completed.
    std::string bash_offers(const std::string& script, const std::string& words) {
        const auto result = run_process(
            {"bash", "--norc", "--noprofile", "-c",
             "source \"$1\" && COMP_WORDS=(" + words +
                 ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _velk && printf '%s\\n' "
                 "\"${COMPREPLY[@]}\"",
             "bash", script});
        EXPECT_EQ(result.exit_status, 0) << result.err;
        return result.out;
    }

    std::string zsh_shows(const std::string& script, const std::string& line,
                          const std::string& expect) {
        const auto driver = m_dir.write("driver.zsh", k_zsh_driver);
        const auto result =
            run_process({"zsh", "-f", driver.string()},
                        {{"VELK_SCRIPT", script}, {"VELK_LINE", line}, {"VELK_EXPECT", expect}}, {},
                        std::chrono::seconds(20));
        EXPECT_FALSE(result.timed_out) << "zsh never showed " << expect;
        EXPECT_EQ(result.exit_status, 0) << result.err;
        return result.out;
    }

    std::string fish_offers(const std::string& script, const std::string& line) {
        const auto result = run_process(
            {"fish", "--no-config", "-c", "source $argv[1]; complete -C $argv[2]", script, line});
        EXPECT_EQ(result.exit_status, 0) << result.err;
        return result.out;
    }

    TempDir m_dir;
};

TEST_F(CliCompletions, BashCompletesSubcommandsAndNestedActions) {
    const auto script = script_for("bash");
    EXPECT_EQ(bash_offers(script, "velk con"), "config\n");
    EXPECT_EQ(bash_offers(script, "velk config ''"), "show\npath\nset\nhelp\n");
    EXPECT_EQ(bash_offers(script, "velk provider t"), "test\n");
    EXPECT_EQ(bash_offers(script, "velk explain-log --l"), "--lines\n");
    EXPECT_EQ(bash_offers(script, "velk watch -"), "-r\n--recursive\n-h\n--help\n");
}

TEST_F(CliCompletions, ZshCompletesSubcommandsAndNestedActions) {
    const auto script = script_for("zsh");
    EXPECT_NE(zsh_shows(script, "velk con", "config").find("velk config"), std::string::npos);
    // The listing is sorted; show's description comes last.
    const auto listing = zsh_shows(script, "velk config ", "Muestra la configuraci");
    for (const std::string entry : {"path  -- Muestra la ruta del archivo de configuraci",
                                    "set   -- Establece un valor", "show  -- "}) {
        EXPECT_NE(listing.find(entry), std::string::npos) << entry << "\n" << listing;
    }
}

TEST_F(CliCompletions, FishCompletesSubcommandsAndNestedActions) {
    const auto script = script_for("fish");
    EXPECT_EQ(fish_offers(script, "velk con"), "config\tGestion de configuracion\n");
    const auto nested = fish_offers(script, "velk config ");
    for (const std::string entry : {"show\tMuestra la configuración actual\n",
                                    "path\tMuestra la ruta del archivo de configuración\n",
                                    "set\tEstablece un valor de configuración\n"}) {
        EXPECT_NE(nested.find(entry), std::string::npos) << entry << "\n" << nested;
    }
    EXPECT_NE(fish_offers(script, "velk ask --r").find("--raw\tSolo output"), std::string::npos);
}

TEST_F(CliCompletions, ShellNamesAreCaseInsensitiveAndOthersRefused) {
    EXPECT_EQ(run_process({VELK_CLI_BINARY, "completions", "BASH"}).out,
              run_process({VELK_CLI_BINARY, "completions", "bash"}).out);
    EXPECT_EQ(run_process({VELK_CLI_BINARY, "completions", "Pwsh"}).out,
              run_process({VELK_CLI_BINARY, "completions", "ps"}).out);

    const auto refused = run_process({VELK_CLI_BINARY, "completions", "elvish"});
    EXPECT_EQ(refused.exit_status, 0);
    EXPECT_TRUE(refused.out.empty());
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), "Error: Shell 'elvish' no soportado.");
}

}  // namespace
}  // namespace velk::test
