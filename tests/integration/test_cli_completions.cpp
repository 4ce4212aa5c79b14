// The completion scripts of the real velk, loaded into the real shells.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.hpp"
#include "tmux.hpp"

namespace velk::test {
namespace {

using namespace std::chrono_literals;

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

// Each helper runs a real shell on a script file kept in m_dir and returns what the shell offered.
// A bad status is recorded as a test failure, but the output is still returned, so the calling
// assertion shows it too.
class CliCompletions : public ::testing::Test {
protected:
    // Writes the script that `velk completions <shell>` prints and returns its path.
    std::string script_for(const std::string& shell) {
        const auto result = run_process({VELK_CLI_BINARY, "completions", shell});
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_TRUE(result.err.empty()) << result.err;
        // The file name carries the shell, so scripts for several shells can sit side by side in
        // one test's folder.
        return m_dir.write("velk." + shell, result.out).string();
    }

    // The words bash offers for the command line `words`, the last one being completed.
    // In `folder` when given, for the file names it offers.
    std::string bash_offers(const std::string& script, const std::string& words,
                            const std::filesystem::path& folder = {}) {
        // After the -c script, "bash" becomes $0, the script $1 and the folder $2; with no folder,
        // no cd is prepended. `words` is spliced unquoted into the array literal, so it splits on
        // blanks and its own quotes apply: "velk config ''" gives three words with COMP_CWORD 2,
        // the empty one. _velk is called directly and COMPREPLY is printed one entry per line.
        const auto result = run_process(
            {"bash", "--norc", "--noprofile", "-c",
             std::string(folder.empty() ? "" : "cd \"$2\" && ") + "source \"$1\" && COMP_WORDS=(" +
                 words +
                 ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _velk && printf '%s\\n' "
                 "\"${COMPREPLY[@]}\"",
             "bash", script, folder.string()});
        EXPECT_EQ(result.exit_status, 0) << result.err;
        return result.out;
    }

    std::string zsh_shows(const std::string& script, const std::string& line,
                          const std::string& expect) {
        // Written again on each call under the same name. The driver's marker READY$((40+2)) is
        // computed by the shell, so the echoed input line cannot match '*READY42*'; only the
        // printed result can.
        const auto driver = m_dir.write("driver.zsh", k_zsh_driver);
        const auto result =
            run_process({"zsh", "-f", driver.string()},
                        {{"VELK_SCRIPT", script}, {"VELK_LINE", line}, {"VELK_EXPECT", expect}}, {},
                        std::chrono::seconds(20));
        // The 20 second limit turns a missing expected text into a timeout rather than a hang. The
        // driver also exits non-zero if zsh/zpty cannot load or a read fails.
        EXPECT_FALSE(result.timed_out) << "zsh never showed " << expect;
        EXPECT_EQ(result.exit_status, 0) << result.err;
        return result.out;
    }

    std::string fish_offers(const std::string& script, const std::string& line,
                            const std::filesystem::path& folder = ".") {
        // argv[1], argv[2] and argv[3] are the script, the line and the folder. `and` stops the
        // chain if cd or source fails. complete -C prints one candidate per line, as the name, a
        // tab, and the description when there is one.
        const auto result =
            run_process({"fish", "--no-config", "-c",
                         "cd $argv[3]; and source $argv[1]; and complete -C $argv[2]", script, line,
                         folder.string()});
        EXPECT_EQ(result.exit_status, 0) << result.err;
        return result.out;
    }

    // Splits on newlines and keeps only complete lines: "a\nb" yields just "a", and empty text
    // yields nothing. Fish ends every candidate with a newline, so none is lost.
    static std::vector<std::string> lines_of(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end = text.find('\n'); end != std::string::npos;
             end = text.find('\n', start)) {
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    TempDir m_dir;
};

TEST_F(CliCompletions, BashCompletesSubcommandsAndNestedActions) {
    const auto script = script_for("bash");
    EXPECT_EQ(bash_offers(script, "velk con"), "config\n");
    // The quoted empty word makes completion start a fresh word after config; the actions come in
    // their listed order, including help.
    EXPECT_EQ(bash_offers(script, "velk config ''"), "show\npath\nset\nhelp\n");
    EXPECT_EQ(bash_offers(script, "velk provider t"), "test\n");
    EXPECT_EQ(bash_offers(script, "velk explain-log --l"), "--lines\n");
    // Short and long forms are offered together, the help options last.
    EXPECT_EQ(bash_offers(script, "velk watch -"), "-r\n--recursive\n-h\n--help\n");
}

TEST_F(CliCompletions, ZshCompletesSubcommandsAndNestedActions) {
    const auto script = script_for("zsh");
    // A single match is inserted into the line, so the screen shows the completed "velk config".
    EXPECT_NE(zsh_shows(script, "velk con", "config").find("velk config"), std::string::npos);
    // The listing is sorted; show's description comes last.
    const auto listing = zsh_shows(script, "velk config ", "Muestra la configuraci");
    for (const std::string entry : {"path  -- Muestra la ruta del archivo de configuraci",
                                    "set   -- Establece un valor", "show  -- "}) {
        // Entries are matched as substrings, so each needs only the start of its description and
        // its column padding.
        EXPECT_NE(listing.find(entry), std::string::npos) << entry << "\n" << listing;
    }
}

TEST_F(CliCompletions, FishCompletesSubcommandsAndNestedActions) {
    const auto script = script_for("fish");
    // Fish pairs each name with its description, separated by a tab.
    EXPECT_EQ(fish_offers(script, "velk con"), "config\tGestion de configuracion\n");
    const auto nested = fish_offers(script, "velk config ");
    for (const std::string entry : {"show\tMuestra la configuración actual\n",
                                    "path\tMuestra la ruta del archivo de configuración\n",
                                    "set\tEstablece un valor de configuración\n"}) {
        EXPECT_NE(nested.find(entry), std::string::npos) << entry << "\n" << nested;
    }
    // Only the start of the --raw description is checked.
    EXPECT_NE(fish_offers(script, "velk ask --r").find("--raw\tSolo output"), std::string::npos);
}

// Interactive bash on a real terminal: a folder completes the way ls completes it, with a
// slash and room to go on, while a subcommand still ends with a blank.
TEST_F(CliCompletions, BashEndsFolderNamesWithASlash) {
    const auto script = script_for("bash");
    std::filesystem::create_directories(m_dir.path() / "sub");
    // The session runs in m_dir, so "su" can only complete to the sub folder made above. PS1 is
    // set to "listo$ " so readiness can be seen on the screen.
    Tmux tmux(m_dir.path());
    ASSERT_EQ(
        tmux.run({"new-session", "-d", "-s", "main", "-x", "100", "-y", "20", "-c",
                  m_dir.path().string(), "env", "PS1=listo$ ", "bash", "--norc", "--noprofile"})
            .exit_status,
        0);
    ASSERT_NE(tmux.wait_for("listo$", 30s).find("listo$"), std::string::npos);
    tmux.run({"send-keys", "-t", "main", "-l", "source " + script + "; complete -p velk"});
    tmux.run({"send-keys", "-t", "main", "Enter"});
    // The printed registration line confirms that the script bound _velk to velk before any Tab is
    // sent.
    ASSERT_NE(tmux.wait_for("-F _velk velk", 10s).find("-F _velk velk"), std::string::npos);
    tmux.run({"send-keys", "-t", "main", "-l", "velk edit su"});
    tmux.run({"send-keys", "-t", "main", "Tab"});
    // The X typed right after Tab shows where the cursor landed: "sub/X" means a slash was added
    // and no blank.
    tmux.run({"send-keys", "-t", "main", "-l", "X"});
    const std::string screen = tmux.wait_for("velk edit sub/X", 10s);
    EXPECT_NE(screen.find("velk edit sub/X"), std::string::npos) << screen;
    // Without -l, tmux reads C-u and Tab as key names and sends the other arguments as text. C-u
    // clears the line first, and "config X" proves a blank follows the completed subcommand.
    tmux.run({"send-keys", "-t", "main", "C-u", "velk con", "Tab", "X"});
    const std::string command = tmux.wait_for("velk config X", 10s);
    EXPECT_NE(command.find("velk config X"), std::string::npos) << command;
}

// The script as the help says to install it, at the end of ~/.zshrc: it loads without a word
// whether compinit ran before it, runs after it, or never runs, and completes in each case.
TEST_F(CliCompletions, ZshLoadsTheScriptWithOrWithoutCompinit) {
    const auto script = read_file(script_for("zsh"));
    const std::string compinit = "autoload -Uz compinit; compinit -u\n";
    // The three layouts are: no compinit at all, compinit before the script, and compinit after
    // it.
    for (const auto& [before, after] :
         {std::pair<std::string, std::string>{"", ""}, {compinit, ""}, {"", compinit}}) {
        TempDir home;
        home.write(".zshrc", "PS1='listo%# '\n" + before + script + after);
        Tmux tmux(home.path());
        // HOME and ZDOTDIR both point at the temporary home, so this interactive zsh reads only
        // the .zshrc written for this case.
        ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "main", "-x", "100", "-y", "20", "env",
                            "HOME=" + home.path().string(), "ZDOTDIR=" + home.path().string(),
                            "zsh", "-i"})
                      .exit_status,
                  0);
        const std::string started = tmux.wait_for("listo", 30s);
        EXPECT_NE(started.find("listo"), std::string::npos) << started;
        // No output naming compdef may appear on the screen during startup, in any of the three
        // layouts.
        EXPECT_EQ(started.find("compdef"), std::string::npos) << before << after << started;
        tmux.run({"send-keys", "-t", "main", "-l", "velk con"});
        tmux.run({"send-keys", "-t", "main", "Tab"});
        tmux.run({"send-keys", "-t", "main", "-l", "X"});
        const std::string screen = tmux.wait_for("velk config X", 10s);
        EXPECT_NE(screen.find("velk config X"), std::string::npos) << before << after << screen;
    }
}

// After help, the names of the commands it describes; for init, completions and config set, the
// values the command line knows; file names elsewhere still.
TEST_F(CliCompletions, HelpAndKnownValuesCompleteInEveryShell) {
    const struct {
        std::string line;  // ends with the word being completed
        std::string bash;  // COMPREPLY, one a line
        std::string fish;  // the names fish offers, without descriptions, in its order
    } cases[] = {
        {"velk help con", "config\n", "config"},
        {"velk config help ", "show\npath\nset\nhelp\n", "help path set show"},
        {"velk help provider ", "list\ntest\nhelp\n", "help list test"},
        {"velk init ", "bash\nzsh\nfish\n", "bash fish zsh"},
        {"velk completions p", "powershell\n", "powershell"},
        {"velk config set gemini.", "gemini.endpoint\ngemini.model\ngemini.api_key\n",
         "gemini.api_key gemini.endpoint gemini.model"},
        {"velk config set provider ", "ollama\ncustom\ngemini\nvelk-cloud\n",
         "custom gemini ollama velk-cloud"},
        {"velk config set safety o", "on\noff\n", "off on"},
        {"velk config set ollama.model ll", "llama\n", "llama"},
        {"velk ask -o ll", "llama\n", "llama"},
    };
    const auto bash = script_for("bash");
    const auto fish = script_for("fish");
    // An empty file named llama in the folder where bash and fish run. Where file names are
    // offered, as for ollama.model and for ask -o, it is the only match for "ll".
    m_dir.write("llama", "");
    for (const auto& c : cases) {
        // cut points just past the last blank, and the last word is wrapped in single quotes:
        // "velk init " becomes "velk init ''", which keeps the empty word as its own element for
        // bash.
        const std::size_t cut = c.line.rfind(' ') + 1;
        const std::string words = c.line.substr(0, cut) + "'" + c.line.substr(cut) + "'";
        EXPECT_EQ(bash_offers(bash, words, m_dir.path()), c.bash) << c.line;
        std::string names;
        // Descriptions are cut at the tab and the names joined by blanks. The expected fish lists
        // are in alphabetical order, while bash keeps each script's listed order.
        for (const auto& offered : lines_of(fish_offers(fish, c.line, m_dir.path()))) {
            names += (names.empty() ? "" : " ") + offered.substr(0, offered.find('\t'));
        }
        EXPECT_EQ(names, c.fish) << c.line;
    }
    const auto zsh = script_for("zsh");
    // velk-cloud is the only provider starting with "velk", so zsh inserts it into the line.
    EXPECT_NE(zsh_shows(zsh, "velk config set provider velk", "velk-cloud")
                  .find("velk config set provider velk-cloud"),
              std::string::npos);
    // Waits until explain-log appears among the help candidates, then checks that other command
    // names were listed with it.
    const auto helped = zsh_shows(zsh, "velk help ", "explain-log");
    for (const std::string name : {"ask", "config", "watch"}) {
        EXPECT_NE(helped.find(name), std::string::npos) << name << "\n" << helped;
    }
}

TEST_F(CliCompletions, ShellNamesAreCaseInsensitiveAndOthersRefused) {
    EXPECT_EQ(run_process({VELK_CLI_BINARY, "completions", "BASH"}).out,
              run_process({VELK_CLI_BINARY, "completions", "bash"}).out);
    // "Pwsh" and "ps" must produce the same script, and so must "BASH" and "bash".
    EXPECT_EQ(run_process({VELK_CLI_BINARY, "completions", "Pwsh"}).out,
              run_process({VELK_CLI_BINARY, "completions", "ps"}).out);

    const auto refused = run_process({VELK_CLI_BINARY, "completions", "elvish"});
    // An unsupported shell prints nothing on stdout and an error on stderr, yet still exits with
    // 0.
    EXPECT_EQ(refused.exit_status, 0);
    EXPECT_TRUE(refused.out.empty());
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), "Error: Shell 'elvish' no soportado.");
}

}  // namespace
}  // namespace velk::test
