#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli_support.hpp"
#include "tmux.hpp"
#include "user_home.hpp"

namespace velk::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string k_nowhere = "http://127.0.0.1:9";

std::string confirmation(const std::string& masked, const UserHome& user) {
    return "\nVELK Login\n\nToken guardado: " + masked +
           "\nArchivo:        " + user.credentials_file().string() + "\n\nAutenticacion exitosa.\n";
}

TEST(CliLogin, StoresTheTokenOwnerOnlyAndMasksIt) {
    const struct {
        std::vector<std::string> args;
        std::string stdin_text;
        std::string stored;
        std::string masked;
    } cases[] = {
        {{"login", "--token", "12345678"}, "", "12345678", "****"},
        {{"login", "--token", "abcdefghijklmnopqrst"}, "", "abcdefghijklmnopqrst", "abc****qrst"},
        {{"login", "--token", "  spaced token  "}, "", "  spaced token  ", "  s****en  "},
        {{"login"}, " \t typed-token-1 \r\n", "typed-token-1", "typ****en-1"},
    };
    for (const auto& c : cases) {
        UserHome user;  // the configuration folder does not exist yet
        const auto result = run_velk(c.args, k_nowhere, user.env(), c.stdin_text);
        EXPECT_EQ(result.err, "");
        const std::string prompt = c.args.size() == 1 ? "VELK Token: " : "";
        EXPECT_EQ(result.out, prompt + confirmation(c.masked, user));
        EXPECT_EQ(UserHome::read(user.credentials_file()),
                  "# VELK Credentials\n"
                  "# Este archivo contiene tokens sensibles. No compartir.\n"
                  "\n"
                  "[auth]\n"
                  "token = \"" +
                      c.stored + "\"\n");
        EXPECT_EQ(UserHome::mode_of(user.credentials_file()), 0600u);
        EXPECT_EQ(UserHome::mode_of(user.config_dir()), 0700u);
    }
}

TEST(CliLogin, RefusedTokensSaveNothing) {
    const std::string empty_lines =
        "Token vacio. Uso: velk login --token <tu_token>\n"
        "\n"
        "Device login todavia no implementado.\n"
        "Usa: velk login --token <token>\n";
    const std::string too_short = "Token demasiado corto. Verifica tu token.\n";
    const struct {
        std::vector<std::string> args;
        std::string stdin_text;
        std::string err;
    } cases[] = {
        {{"login", "--token", "1234567"}, "", too_short},
        {{"login", "--token="}, "", too_short},
        {{"login"}, "", empty_lines},
        {{"login"}, "   \n", empty_lines},
        {{"login"}, "short\n", too_short},
        {{"login"},
         "caf\xff-not-utf8\n",
         "Error leyendo el token: la entrada no es texto UTF-8 "
         "valido.\n"},
    };
    for (const auto& c : cases) {
        UserHome user;
        const auto result = run_velk(c.args, k_nowhere, user.env(), c.stdin_text);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(user.credentials_file()));
    }
    const auto nowhere = run_velk({"login", "--token", "12345678"}, k_nowhere,
                                  {{"HOME", ""}, {"XDG_CONFIG_HOME", ""}});
    EXPECT_EQ(nowhere.out, "");
    EXPECT_EQ(nowhere.err,
              "Error guardando credenciales: no se pudo determinar directorio de config\n");
}

TEST(CliLogin, TheServerAcceptsExactlyTheStoredToken) {
    // Quotes, backslashes and a control character survive the trip through the file.
    const std::string token = "a\"b\\c\td'e";
    UserHome user;
    ASSERT_EQ(run_velk({"login", "--token", token}, k_nowhere, user.env()).err, "");

    ApiServer server(ApiServer::Options{"[provider]\nactive = \"velk-cloud\"\n",
                                        UserHome::read(user.credentials_file()),
                                        {{"VELK_REQUIRE_AUTH", "true"}}});
    const auto ask = [&](const std::string& bearer) {
        return run_process({"curl", "-s", "-H", "content-type: application/json", "-H",
                            "authorization: Bearer " + bearer, "-d", R"({"message":"disco"})",
                            server.endpoint() + "/v1/ask"});
    };
    const auto accepted = ask(token);
    const auto refused = ask(token + "x");
    EXPECT_NE(accepted.out.find("\"summary\""), std::string::npos) << accepted.out;
    EXPECT_EQ(accepted.out.find("Unauthorized"), std::string::npos) << accepted.out;
    EXPECT_NE(refused.out.find("Unauthorized"), std::string::npos) << refused.out;
}

// On a real terminal the typed token never shows, the prompt's line is ended after it, and the
// terminal echoes again afterwards: once the token is read, and when Ctrl+C leaves the prompt.
TEST(CliLogin, ATokenTypedOnATerminalStaysOffTheScreen) {
    const std::string token = "secret-token-12345";
    UserHome user;
    TempDir dir;
    Tmux tmux(dir.path());
    std::string exports;
    for (const auto& [name, value] : user.env({{"VELK_API_ENDPOINT", k_nowhere}})) {
        exports += "export " + name + "='" + value + "'\n";
    }
    const std::string echo_state = "stty -a | tr ' ;' '\\n\\n' | grep -x -e echo -e -echo";
    const auto script =
        dir.write("run.sh", exports + "trap : INT\n" + VELK_CLI_BINARY + " login\necho \"eco=$(" +
                                echo_state + ")\"\n" + VELK_CLI_BINARY + " login\necho \"otra=$(" +
                                echo_state + ")\"\nsleep 60\n");
    ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "main", "-x", "100", "-y", "30", "bash",
                        script.string()})
                  .exit_status,
              0);

    ASSERT_NE(tmux.wait_for("VELK Token:", 30s).find("VELK Token:"), std::string::npos);
    tmux.run({"send-keys", "-t", "main", "-l", token});
    tmux.run({"send-keys", "-t", "main", "Enter"});
    std::string screen = tmux.wait_for("eco=", 30s);
    EXPECT_EQ(screen.find(token), std::string::npos) << screen;
    EXPECT_NE(screen.find("VELK Token: \n\nVELK Login\n\nToken guardado: sec****2345\n"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("eco=echo\n"), std::string::npos) << screen;
    EXPECT_NE(UserHome::read(user.credentials_file()).find(token), std::string::npos);

    ASSERT_NE(tmux.wait_for("eco=echo\nVELK Token:", 30s).find("eco=echo\nVELK Token:"),
              std::string::npos);
    tmux.run({"send-keys", "-t", "main", "-l", "a medias"});
    tmux.run({"send-keys", "-t", "main", "C-c"});
    screen = tmux.wait_for("otra=", 30s);
    EXPECT_NE(screen.find("otra=echo\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("a medias"), std::string::npos) << screen;
}

// Waits until the terminal of the session's pane echoes no more, up to `limit`.
void wait_for_echo_off(const Tmux& tmux, std::chrono::seconds limit) {
    std::string tty = tmux.run({"display-message", "-p", "-t", "main", "#{pane_tty}"}).out;
    while (!tty.empty() && tty.back() == '\n') {
        tty.pop_back();
    }
    const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    termios mode{};
    while (::tcgetattr(fd, &mode) == 0 && (mode.c_lflag & ECHO) != 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    ::close(fd);
}

// In an interactive shell, Ctrl+Z at the prompt stops velk with the echo back on, and `fg`
// takes it off again: neither what was typed before the stop nor what is typed after it shows.
TEST(CliLogin, ATokenTypedAcrossCtrlZAndFgStaysOffTheScreen) {
    const struct {
        std::string shell;
        std::string stopped;    // what the shell says when velk stops
        std::string continued;  // and when it continues it
    } shells[] = {{"bash", "Stopped", std::string("fg\n") + VELK_CLI_BINARY + " login"},
                  {"zsh", "suspended", "continued"}};
    for (const auto& shell : shells) {
        SCOPED_TRACE(shell.shell);
        UserHome user;
        TempDir dir;
        Tmux tmux(dir.path());
        std::string rc = "PS1='prompt> '\nPROMPT='prompt> '\n";
        for (const auto& [name, value] : user.env({{"VELK_API_ENDPOINT", k_nowhere}})) {
            rc += "export " + name + "='" + value + "'\n";
        }
        dir.write(".zshrc", rc);
        const fs::path bashrc = dir.write("bashrc", rc);
        const std::vector<std::string> start =
            shell.shell == "bash"
                ? std::vector<std::string>{"bash", "--noprofile", "--rcfile", bashrc.string(), "-i"}
                : std::vector<std::string>{"env", "ZDOTDIR=" + dir.path().string(), "zsh", "-i"};
        std::vector<std::string> session = {"new-session", "-d",  "-s", "main",
                                            "-x",          "100", "-y", "30"};
        session.insert(session.end(), start.begin(), start.end());
        ASSERT_EQ(tmux.run(session).exit_status, 0);
        ASSERT_NE(tmux.wait_for("prompt>", 30s).find("prompt>"), std::string::npos);
        tmux.run({"send-keys", "-t", "main", "-l", std::string(VELK_CLI_BINARY) + " login"});
        tmux.run({"send-keys", "-t", "main", "Enter"});
        ASSERT_NE(tmux.wait_for("VELK Token:", 30s).find("VELK Token:"), std::string::npos);

        tmux.run({"send-keys", "-t", "main", "-l", "before-the-stop"});
        tmux.run({"send-keys", "-t", "main", "C-z"});
        std::string screen = tmux.wait_for(shell.stopped, 30s);
        ASSERT_NE(screen.find(shell.stopped), std::string::npos) << screen;
        tmux.run({"send-keys", "-t", "main", "-l", "fg"});
        tmux.run({"send-keys", "-t", "main", "Enter"});
        screen = tmux.wait_for(shell.continued, 30s);
        ASSERT_NE(screen.find(shell.continued), std::string::npos) << screen;
        // What is typed before velk has the terminal again would be echoed by the shell's modes:
        // typed once the echo is off, or after a generous bound (and then shown).
        wait_for_echo_off(tmux, 30s);
        tmux.run({"send-keys", "-t", "main", "-l", "after-the-stop-12345"});
        tmux.run({"send-keys", "-t", "main", "Enter"});
        screen = tmux.wait_for("Token guardado", 30s);
        EXPECT_NE(screen.find("Token guardado: aft****2345"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("before-the-stop"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("after-the-stop"), std::string::npos) << screen;
    }
}

}  // namespace
}  // namespace velk::test
