#include <gtest/gtest.h>
#include <unistd.h>

#include "cli_support.hpp"
#include "user_home.hpp"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

const std::string k_nowhere = "http://127.0.0.1:9";

// With velk on PATH, as an installed velk is; `extra` goes over the user's variables.
ProcessResult init(const UserHome& user, const std::string& shell, const Env& extra = {}) {
    Env env =
        user.env({{"PATH", fs::path(VELK_CLI_BINARY).parent_path().string() + ":/usr/bin:/bin"}});
    for (const auto& [name, value] : extra) {
        env[name] = value;
    }
    return run_velk({"init", shell, "--apply"}, k_nowhere, env);
}

// fish's start-up file in the home folder, where fish looks without XDG_CONFIG_HOME.
const Env k_no_xdg_config = {{"XDG_CONFIG_HOME", ""}};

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
    ASSERT_EQ(snippet.size(), 769u);
    const fs::path bashrc = user.home() / ".bashrc";

    const auto first = init(user, "bash");
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.out, k_header +
                             "  OK: Integración añadida a ~/.bashrc\n\n"
                             "  Recarga con: source ~/.bashrc\n"
                             "  O abre una nueva terminal.\n\n");
    EXPECT_EQ(UserHome::read(bashrc), "\n" + snippet);
    EXPECT_FALSE(fs::exists(user.home() / ".bashrc.velk.bak"));

    // A repeat writes nothing, so the copy from before velk stays as it was.
    std::ofstream(user.home() / ".bashrc.velk.bak") << "before velk\n";
    const auto second = init(user, "bash");
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(second.out, k_header +
                              "  Info: VELK ya esta integrado en ~/.bashrc\n"
                              "  Elimina el bloque manualmente si quieres reinstalar.\n");
    EXPECT_EQ(UserHome::read(bashrc), "\n" + snippet);
    EXPECT_EQ(UserHome::read(user.home() / ".bashrc.velk.bak"), "before velk\n");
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
    const auto fish = init(user, "fish", k_no_xdg_config);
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
    const auto fish = init(user, "fish", k_no_xdg_config);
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

// zsh reads its start-up files from ZDOTDIR and fish from XDG_CONFIG_HOME when they are set.
TEST(CliInit, StartUpFilesFollowZdotdirAndXdgConfigHome) {
    UserHome user;
    TempDir elsewhere;
    const fs::path zdotdir = elsewhere.path() / "zsh";
    fs::create_directories(zdotdir);
    const auto zsh = init(user, "zsh", {{"ZDOTDIR", zdotdir.string()}});
    EXPECT_NE(zsh.out.find("  OK: Integración añadida a " + (zdotdir / ".zshrc").string() + "\n"),
              std::string::npos)
        << zsh.out << zsh.err;
    EXPECT_EQ(UserHome::read(zdotdir / ".zshrc"), "\n" + snippet_of("zsh"));

    const fs::path config = elsewhere.path() / "config";
    const auto fish = init(user, "fish", {{"XDG_CONFIG_HOME", config.string()}});
    EXPECT_NE(fish.out.find((config / "fish/conf.d/velk.fish").string()), std::string::npos)
        << fish.out << fish.err;
    EXPECT_EQ(UserHome::read(config / "fish/conf.d/velk.fish"), "\n" + snippet_of("fish"));
    EXPECT_FALSE(fs::exists(user.home() / ".zshrc"));
    EXPECT_FALSE(fs::exists(user.home() / ".config"));
}

// A container's arbitrary user: no HOME and no entry in the password database. Nothing is
// made in the current folder (no folder named "~"), and the user is told why.
TEST(CliInit, NoHomeFolderIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs the superuser to run as a user the password database lacks";
    }
    TempDir work;
    fs::permissions(work.path(), fs::perms::all);
    const auto refused = run_process({"setpriv", "--reuid=54321", "--regid=54321", "--clear-groups",
                                      "env", "-C", work.path().string(), "-u", "HOME",
                                      VELK_CLI_BINARY, "init", "bash", "--apply"});
    EXPECT_EQ(refused.exit_status, 0);
    EXPECT_EQ(refused.err,
              "Error: No se pudo determinar la carpeta personal (HOME); no se escribio nada.\n");
    EXPECT_TRUE(fs::is_empty(work.path()));
}

// The key binding and the aliases call velk by name, so a velk the shell cannot find is worth
// a word; an installed velk is not.
TEST(CliInit, WarnsWhenVelkIsNotOnPath) {
    UserHome user;
    TempDir bin;
    const auto missing = init(user, "bash", {{"PATH", bin.path().string()}});
    EXPECT_NE(missing.out.find("OK:"), std::string::npos);
    EXPECT_EQ(missing.err,
              "Warn: velk no esta en el PATH: el atajo y los alias no lo encontraran hasta que "
              "agregues su carpeta al PATH.\n");
    fs::create_symlink(VELK_CLI_BINARY, bin.path() / "velk");
    const auto repeat = init(user, "bash", {{"PATH", bin.path().string()}});
    EXPECT_NE(repeat.out.find("ya esta integrado"), std::string::npos);
    EXPECT_EQ(repeat.err, "");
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
