// Texts that velk did not write itself but prints all the same: marker questions from files,
// file names and command-line arguments. A file in a cloned repository or a pasted argument
// may carry sequences that clear the screen, retitle the window or set the clipboard; velk
// shows them as escapes, the way it shows the model's text.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli_support.hpp"
#include "marker_support.hpp"
#include "tmux.hpp"

namespace velk::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string k_steering = "\x1b]0;PWNED\x07\x1b[2J";
const std::string k_steering_shown = "\\x1b]0;PWNED\\x07\\x1b[2J";

TEST(CliOutsideTexts, ArgumentsAndFileNamesShowControlsAsEscapes) {
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    TempDir dir;
    const std::string missing = (dir.path() / ("no" + k_steering)).string();
    const std::string missing_shown = (dir.path() / ("no" + k_steering_shown)).string();
    const std::string in_missing_folder = missing + "/x.sh";
    const std::string in_missing_folder_shown = missing_shown + "/x.sh";
    const struct {
        std::vector<std::string> args;
        std::string shown;  // in standard output or standard error
    } cases[] = {
        {{"explain", "ls " + k_steering}, "  Comando: ls " + k_steering_shown + "\n"},
        {{"watch", missing}, "Error: La ruta '" + missing_shown + "' no existe.\n"},
        {{"edit", in_missing_folder}, "Error: No se pudo crear '" + in_missing_folder_shown + "'"},
        {{"explain-log", missing}, "Error leyendo archivo '" + missing_shown + "'"},
        {{"review", missing, "revisa"}, "Error: No se pudo leer '" + missing_shown + "'"},
        {{"cmd", "-o", in_missing_folder, "x"},
         "Error: No se pudo escribir '" + in_missing_folder_shown + "'"},
        {{"completions", "sh" + k_steering}, "Shell 'sh\\x1b]0;pwned\\x07\\x1b[2j' no soportado."},
        {{"init", "sh" + k_steering}, "Shell 'sh" + k_steering_shown + "' no soportado."},
        {{"config", "set", "x" + k_steering, "1"}, "Clave desconocida: x" + k_steering_shown},
        {{"x" + k_steering}, "unrecognized subcommand 'x" + k_steering_shown + "'"},
    };
    for (const auto& c : cases) {
        const auto result = run_velk(c.args, api.endpoint());
        EXPECT_FALSE(holds_controls(result.out)) << c.args[0] << ": " << result.out;
        EXPECT_FALSE(holds_controls(result.err)) << c.args[0] << ": " << result.err;
        EXPECT_NE((result.out + result.err).find(c.shown), std::string::npos)
            << c.args[0] << ":\n"
            << result.out << result.err;
    }
}

TEST(CliOutsideTexts, EditShowsTheQuestionsOfTheFileAsEscapes) {
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    TempDir dir;
    const std::string editor =
        scripted_editor(dir, R"(printf '# VELK: hola \033]0;PWNED\007\033[2J\n' > "$1")");
    const fs::path file = dir.path() / "nuevo.sh";
    const auto result = run_velk({"edit", file.string(), "--editor", editor}, api.endpoint());
    EXPECT_FALSE(holds_controls(result.out)) << result.out;
    EXPECT_FALSE(holds_controls(result.err)) << result.err;
    EXPECT_NE(result.out.find("  1. hola " + k_steering_shown + "\n"), std::string::npos)
        << result.out;
    EXPECT_EQ(result.err, "  >> hola " + k_steering_shown + "\n  OK respuesta insertada\n");
    // What goes to velk-api and into the file is the question as written.
    EXPECT_EQ(read_file(file), "#> VELK: hola " + k_steering + "\nls\n");
}

// On a real terminal: a file saved into the watched folder with a hostile marker and name
// neither clears the screen nor retitles the window.
TEST(CliOutsideTexts, AWatchedFileCannotSteerTheTerminal) {
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    TempDir dir;
    const fs::path watched = dir.path() / "repo";
    fs::create_directories(watched);
    Tmux tmux(dir.path());
    const std::string command =
        "env -u NO_COLOR TERM=xterm-256color VELK_API_ENDPOINT=" + api.endpoint() + " " +
        VELK_CLI_BINARY + " watch " + watched.string() + "; sleep 60";
    ASSERT_EQ(
        tmux.run({"new-session", "-d", "-s", "main", "-x", "150", "-y", "40", command}).exit_status,
        0);
    ASSERT_NE(tmux.wait_for("Ctrl+C", 30s).find("Detener"), std::string::npos);

    dir.write("repo/x" + k_steering + ".sh", "# VELK: hola " + k_steering + "\n");
    const std::string screen = tmux.wait_for("respuesta insertada", 30s);
    EXPECT_NE(screen.find(">> x" + k_steering_shown + ".sh → hola " + k_steering_shown),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("VELK Watch"), std::string::npos) << "the screen was cleared:\n"
                                                            << screen;
    const auto title = tmux.run({"display-message", "-p", "-t", "main", "#{pane_title}"});
    EXPECT_EQ(title.out.find("PWNED"), std::string::npos) << title.out;
}

}  // namespace
}  // namespace velk::test
