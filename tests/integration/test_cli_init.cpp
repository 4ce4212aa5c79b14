#include <gtest/gtest.h>

#include "cli_support.hpp"
#include "user_home.hpp"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

const std::string k_nowhere = "http://127.0.0.1:9";

ProcessResult init(const UserHome& user, const std::string& shell) {
    return run_velk({"init", shell, "--apply"}, k_nowhere, user.env());
}

// The snippet as init prints it without --apply, with the blank line and line feed it is
// installed with.
std::string snippet_of(const std::string& shell) {
    const auto printed = run_velk({"init", shell}, k_nowhere);
    std::string rule;
    for (int i = 0; i < 50; ++i) {
        rule += "\u2500";
    }
    const std::size_t start = printed.out.find(rule) + rule.size() + 1;
    const std::size_t end = printed.out.find("\n" + rule, start);
    return "\n" + printed.out.substr(start, end - start) + "\n";
}

const std::string k_header = "\nVELK Init\n\n  Shell: bash\n\n";

TEST(CliInit, ApplyCreatesOrAppendsThenRefusesToRepeat) {
    UserHome user;
    const std::string snippet = snippet_of("bash");
    ASSERT_EQ(snippet.size(), 638u);
    const fs::path bashrc = user.home() / ".bashrc";

    const auto first = init(user, "bash");
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.out, k_header +
                             "  OK: Integración añadida a ~/.bashrc\n\n"
                             "  Recarga con: source ~/.bashrc\n"
                             "  O abre una nueva terminal.\n\n");
    EXPECT_EQ(UserHome::read(bashrc), "\n" + snippet);
    EXPECT_FALSE(fs::exists(user.home() / ".bashrc.velk.bak"));

    // The backup is refreshed before the repeat check finds the marker.
    std::ofstream(user.home() / ".bashrc.velk.bak") << "stale\n";
    const auto second = init(user, "bash");
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(second.out, k_header + "  Backup: " + bashrc.string() +
                              ".velk.bak\n"
                              "  Info: VELK ya esta integrado en ~/.bashrc\n"
                              "  Elimina el bloque manualmente si quieres reinstalar.\n");
    EXPECT_EQ(UserHome::read(bashrc), "\n" + snippet);
    EXPECT_EQ(UserHome::read(user.home() / ".bashrc.velk.bak"), "\n" + snippet);
}

TEST(CliInit, ExistingBytesModeAndLinkAreKept) {
    UserHome user;
    const fs::path real = user.home() / "dotfiles" / "zshrc";
    fs::create_directories(real.parent_path());
    const char raw[] = "export A=1\n# caf\xe9 in latin-1, no final line feed";
    const std::string old_bytes(raw, sizeof(raw) - 1);
    std::ofstream(real, std::ios::binary) << old_bytes;
    fs::permissions(real, fs::perms(0600));
    fs::create_symlink(real, user.home() / ".zshrc");

    const auto result = init(user, "zsh");
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("  OK: Integración añadida a ~/.zshrc\n"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(user.home() / ".zshrc"));
    EXPECT_EQ(UserHome::read(real), old_bytes + "\n" + snippet_of("zsh"));
    EXPECT_EQ(UserHome::mode_of(real), 0600u);
    EXPECT_EQ(UserHome::read(user.home() / ".zshrc.velk.bak"), old_bytes);
}

TEST(CliInit, ANewFishUserGetsTheFoldersOfTheStartUpFile) {
    UserHome user;
    const auto fish = init(user, "fish");
    EXPECT_EQ(fish.err, "");
    EXPECT_NE(fish.out.find("  OK: Integración añadida a ~/.config/fish/conf.d/velk.fish\n"),
              std::string::npos)
        << fish.out;
    EXPECT_EQ(UserHome::read(user.home() / ".config/fish/conf.d/velk.fish"),
              "\n" + snippet_of("fish"));
    // The user's umask decides, as for any folder the user makes.
    const mode_t mask = umask(0);
    umask(mask);
    for (const char* folder : {".config", ".config/fish", ".config/fish/conf.d"}) {
        EXPECT_EQ(UserHome::mode_of(user.home() / folder), 0777u & ~mask) << folder;
    }
}

TEST(CliInit, FailuresAreReportedAndWriteNothing) {
    UserHome user;
    fs::create_directories(user.home());
    std::ofstream(user.home() / ".config") << "not a folder\n";
    const auto fish = init(user, "fish");
    EXPECT_EQ(fish.err,
              "Error: No se pudo escribir ~/.config/fish/conf.d/velk.fish: Not a directory\n");
    EXPECT_EQ(fish.out, "\nVELK Init\n\n  Shell: fish\n\n\n");
    EXPECT_EQ(UserHome::read(user.home() / ".config"), "not a folder\n");

    for (const char* shell : {"Bash", "powershell"}) {
        const auto refused = run_velk({"init", shell, "--apply"}, k_nowhere, user.env());
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "Error: Shell '" + std::string(shell) +
                                   "' no soportado.\nShells disponibles: bash, zsh, fish\n");
    }
    EXPECT_FALSE(fs::exists(user.home() / ".bashrc"));
}

TEST(CliInit, RealShellsAcceptTheirSnippets) {
    TempDir dir;
    const struct {
        std::string shell;
        std::vector<std::string> check;
    } cases[] = {
        {"bash", {"bash", "-n"}},
        {"zsh", {"zsh", "-n"}},
        {"fish", {"fish", "--no-execute"}},
    };
    for (const auto& c : cases) {
        const auto file = dir.write(c.shell + ".snippet", snippet_of(c.shell));
        std::vector<std::string> argv = c.check;
        argv.push_back(file.string());
        const auto checked = run_process(argv, {{"HOME", dir.path().string()}});
        EXPECT_EQ(checked.exit_status, 0) << c.shell << ": " << checked.err;
        EXPECT_EQ(checked.err, "") << c.shell;
    }
}

}  // namespace
}  // namespace velk::test
