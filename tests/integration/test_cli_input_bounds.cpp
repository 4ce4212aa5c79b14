// What velk reads and writes is bounded and checked: a question that cannot fit in velk-api's
// request body is refused as soon as that is known, on files of 1 GiB made sparse and on an
// endless stream, so these runs stay fast; a failed write to standard output is said; login
// refuses an endless line and a token the gate could never accept.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "cli_support.hpp"
#include "user_home.hpp"

namespace velk::test {
namespace {

constexpr std::uintmax_t k_gib = std::uintmax_t{1} << 30;
const std::string k_too_large =
    "la pregunta no cabe en el limite de 2 MiB de velk-api (2097152 bytes); no se envia nada";

// A file of `size` zero bytes that takes no room on disk, followed by `tail`.
std::string sparse_file(const TempDir& dir, const std::string& name, std::uintmax_t size,
                        const std::string& tail = {}) {
    const auto path = dir.path() / name;
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, size);
    std::ofstream(path, std::ios::binary | std::ios::app) << tail;
    return path.string();
}

// Runs `command` with sh, the real velk first on PATH and pointed at `endpoint`.
ProcessResult run_velk_in_shell(const std::string& command, const std::string& endpoint,
                                Env env = {}) {
    env["VELK_API_ENDPOINT"] = endpoint;
    env["PATH"] = std::filesystem::path(VELK_CLI_BINARY).parent_path().string() + ":/usr/bin:/bin";
    return run_process({"sh", "-c", command}, env);
}

TEST(CliInputBounds, QuestionsThatCannotFitAreRefusedWithoutSending) {
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    TempDir dir;
    // explain-log reads a file to its end for the last lines; a smaller one keeps this quick.
    const std::string huge_line = sparse_file(dir, "one-line.log", 64 << 20);
    const std::string huge_file = sparse_file(dir, "big.conf", k_gib, "\nfin\n");
    const std::string many_lines = dir.write("many.log", std::string(3 << 20, '\n')).string();
    const struct {
        std::vector<std::string> command;  // run by sh, so streams can be piped in
        std::string err;
    } cases[] = {
        {{"explain-log", huge_line}, "Error leyendo archivo '" + huge_line + "': " + k_too_large},
        {{"explain-log", many_lines, "-l", "3000000"},
         "Error leyendo archivo '" + many_lines + "': " + k_too_large},
        {{"review", huge_file, "revisa"},
         "Error: No se pudo leer '" + huge_file + "': " + k_too_large},
        {{"head -c 1073741824 /dev/zero | velk explain-log - -l 10"},
         "Error leyendo archivo 'stdin': " + k_too_large},
        {{"yes | velk explain-log - -l 100000000"},
         "Error leyendo archivo 'stdin': " + k_too_large},
    };
    for (const auto& c : cases) {
        const auto result = c.command.size() == 1 ? run_velk_in_shell(c.command[0], api.endpoint())
                                                  : run_velk(c.command, api.endpoint());
        EXPECT_EQ(result.exit_status, 0) << c.command[0];
        EXPECT_EQ(result.err, c.err + "\n") << c.command[0];
        EXPECT_EQ(result.out, "") << c.command[0];
    }
    EXPECT_TRUE(api.requests().empty());
}

// A long line that has left the window of the last lines costs nothing: it is never held.
TEST(CliInputBounds, TheLastLinesOfAHugeLogAreSent) {
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    TempDir dir;
    const std::string log = sparse_file(dir, "app.log", k_gib, "\nuno\ndos\ntres\n");
    const auto result = run_velk({"explain-log", log, "-l", "3"}, api.endpoint());
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("Lineas:   3\n"), std::string::npos) << result.out;
    const auto requests = api.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string message = nlohmann::json::parse(requests[0].body)["message"];
    EXPECT_TRUE(message.ends_with("LOG (3 lineas):\n```\nuno\ndos\ntres\n```")) << message;
}

TEST(CliInputBounds, AFailedWriteToStandardOutputIsReported) {
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    for (const std::string command : {"velk ask x", "velk ask --raw x", "velk explain ls"}) {
        const auto result = run_velk_in_shell(command + " > /dev/full", api.endpoint());
        EXPECT_EQ(result.exit_status, 0) << command;
        EXPECT_EQ(result.err,
                  "Error: no se pudo escribir en la salida estandar: No space left on device\n")
            << command;
    }
}

TEST(CliInputBounds, LoginRefusesAnEndlessLineAndControlCharacters) {
    UserHome user;
    const auto endless =
        run_velk_in_shell("velk login < /dev/zero", "http://127.0.0.1:9", user.env());
    EXPECT_EQ(endless.exit_status, 0);
    EXPECT_EQ(endless.out, "VELK Token: ");
    EXPECT_EQ(endless.err, "Error leyendo el token: la linea supera 64 KiB.\n");

    const std::string tokens[] = {std::string("abc\x01"
                                              "defgh"),
                                  "abcdefgh\x7f", "abc\x1b[2Kdefgh"};
    for (const std::string& token : tokens) {
        const auto result = run_velk({"login", "--token", token}, "http://127.0.0.1:9", user.env());
        EXPECT_EQ(result.err,
                  "Error guardando credenciales: el token contiene caracteres de control\n");
    }
    const auto typed = run_velk({"login"}, "http://127.0.0.1:9", user.env(),
                                "abc\x02"
                                "defgh\n");
    EXPECT_EQ(typed.err, "Error guardando credenciales: el token contiene caracteres de control\n");
    EXPECT_FALSE(std::filesystem::exists(user.credentials_file()));
}

}  // namespace
}  // namespace velk::test
