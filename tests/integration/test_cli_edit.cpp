#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli_support.hpp"
#include "harness.hpp"
#include "marker_support.hpp"
#include "support/fake_http_server.hpp"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

TEST(CliEdit, ANewFileIsCreatedOpenedAndAnsweredWithoutAsking) {
    FakeApi api({200, ask_response_json("s", "ls -la\\nls -R"), "application/json", false});
    TempDir dir;
    const std::string editor =
        scripted_editor(dir, "printf '    # VELK: como listo archivos\\n' >> \"$1\"");
    const fs::path file = dir.path() / "nuevo.py";

    const auto result = run_velk({"edit", file.string(), "--editor", editor}, api.endpoint());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "VELK: Abriendo " + file.string() + " con " + editor +
                              "...\n\nVELK: 1 marcador(es) VELK encontrado(s):\n"
                              "  1. como listo archivos\n\nVELK: Procesando...\nVELK: Listo.\n");
    EXPECT_EQ(result.err, "  >> como listo archivos\n  OK respuesta insertada\n");
    const std::string answered = "    #> VELK: como listo archivos\n    ls -la\n    ls -R\n";
    EXPECT_EQ(read_file(file), answered);

    ASSERT_EQ(api.requests().size(), 1u);
    const auto sent = nlohmann::json::parse(api.requests()[0].body);
    EXPECT_EQ(sent["message"],
              "Genera SOLO codigo Python puro. Sin wrappers, sin echo, sin explicaciones, sin "
              "markdown. Solo el codigo fuente que va directamente en el archivo .py.\n"
              "Solicitud: como listo archivos");
    EXPECT_EQ(sent["mode"], "safe");
    EXPECT_EQ(sent["context"],
              nlohmann::json::parse(
                  R"({"platform":"linux","shell":"bash","command_dialect":"linux-shell"})"));
    EXPECT_EQ(read_file(dir.path() / ".velk.cache"), "nuevo.py\t36e9a");
}

TEST(CliEdit, WordsAreColouredOnBothStreams) {
    FakeApi api({503, "down", "text/plain", false});
    TempDir dir;
    const std::string editor = scripted_editor(dir, "printf '# VELK: q\\n' >> \"$1\"");
    const fs::path file = dir.path() / "x.sh";
    const auto result = run_velk({"edit", file.string(), "--editor", editor}, api.endpoint(),
                                 {{"CLICOLOR_FORCE", "1"}, {"NO_COLOR", ""}});
    EXPECT_EQ(result.out, "\x1b[36mVELK:\x1b[0m Abriendo " + file.string() + " con \x1b[2m" +
                              editor +
                              "\x1b[0m...\n\n\x1b[36mVELK:\x1b[0m 1 marcador(es) VELK "
                              "encontrado(s):\n  1. \x1b[32mq\x1b[0m\n\n\x1b[36mVELK:\x1b[0m "
                              "Procesando...\n\x1b[1m\x1b[32mVELK:\x1b[0m Listo.\n");
    EXPECT_EQ(result.err,
              "  \x1b[36m>>\x1b[0m q\n  \x1b[31mError:\x1b[0m HTTP 503 Service Unavailable\n");
}

TEST(CliEdit, DecliningKeepsTheMarkersAndAnUnchangedFileSendsNothing) {
    FakeApi api({200, ask_response_json("s", "x"), "application/json", false});
    TempDir dir;
    const fs::path file = dir.write("run.sh", "# VELK: q\n");
    const auto declined =
        run_velk({"edit", file.string(), "--editor", "true"}, api.endpoint(), {}, " No \n");
    EXPECT_EQ(declined.out, "VELK: Abriendo " + file.string() +
                                " con true...\n\nVELK: 1 marcador(es) VELK encontrado(s):\n"
                                "  1. q\n\n>> Procesar? [S/n]: VELK: Cancelado.\n");
    EXPECT_EQ(read_file(dir.path() / ".velk.cache"), "run.sh\ta24a");

    const auto unchanged = run_velk({"edit", file.string(), "--editor", "true"}, api.endpoint());
    EXPECT_EQ(unchanged.out,
              "VELK: Abriendo " + file.string() + " con true...\nVELK: Archivo sin cambios.\n");
    EXPECT_TRUE(api.requests().empty());
    EXPECT_EQ(read_file(file), "# VELK: q\n");

    // The end of input is no refusal.
    const std::string editor = scripted_editor(dir, "printf '# VELK: otra\\n' >> \"$1\"");
    const auto accepted = run_velk({"edit", file.string()}, api.endpoint(), {{"EDITOR", editor}});
    EXPECT_NE(accepted.out.find(">> Procesar? [S/n]: VELK: Procesando...\n"), std::string::npos)
        << accepted.out;
    EXPECT_EQ(api.requests().size(), 2u);
}

TEST(CliEdit, EditorFailuresAreReported) {
    FakeApi api({200, ask_response_json("s", "x"), "application/json", false});
    TempDir dir;
    const fs::path file = dir.write("notes.md", "# VELK: q\n");
    const auto missing =
        run_velk({"edit", file.string()}, api.endpoint(), {{"EDITOR", "/nonexistent/editor"}});
    EXPECT_EQ(missing.err,
              "Error: No se pudo abrir '/nonexistent/editor': No such file or directory\n"
              "Configura tu editor con: export EDITOR=nano\n");
    EXPECT_EQ(read_file(file), "# VELK: q\n");
    EXPECT_FALSE(fs::exists(dir.path() / ".velk.cache"));

    const fs::path plain = dir.write("plain.txt", "nada\n");
    const auto failed = run_velk({"edit", plain.string()}, api.endpoint(), {{"VISUAL", "false"}});
    EXPECT_EQ(failed.err, "Warn: Editor salio con codigo: exit code: 1\n");
    EXPECT_EQ(failed.out.substr(failed.out.find('\n') + 1), "VELK: Sin marcadores VELK nuevos.\n");

    const auto uncreatable = run_velk({"edit", (dir.path() / "no" / "x.py").string()},
                                      api.endpoint(), {{"EDITOR", "true"}});
    EXPECT_EQ(uncreatable.err, "Error: No se pudo crear '" + (dir.path() / "no" / "x.py").string() +
                                   "': No such file or directory\n");
    EXPECT_TRUE(api.requests().empty());
}

TEST(CliEdit, AFailedQuestionLeavesAnErrorLineAboveItsMarker) {
    FakeApi api({503, "down", "text/plain", false});
    TempDir dir;
    const fs::path file = dir.write("query.sql", "select 1;\r\n  -- VELK: borrar tabla\r\n");
    const auto result =
        run_velk({"edit", file.string(), "--editor", "true"}, api.endpoint(), {}, "s\n");
    EXPECT_EQ(result.err, "  >> borrar tabla\n  Error: HTTP 503 Service Unavailable\n");
    EXPECT_EQ(read_file(file),
              "select 1;\r\n  -- VELK error: HTTP 503 Service Unavailable\r\n"
              "  -- VELK: borrar tabla\r\n");
}

TEST(CliEdit, AFileSavedElsewhereWhileItsMarkersAreAnsweredIsLeftAlone) {
    TempDir dir;
    const fs::path file = dir.write("run.sh", "# VELK: q\n");
    const std::string saved_meanwhile = "# VELK: q\necho otra mano\n";
    FakeHttpServer api;
    api.fallback([&](const RecordedRequest&) {
        std::ofstream(file, std::ios::app) << "echo otra mano\n";
        return FakeResponse::text(200, ask_response_json("s", "ls"), "application/json");
    });
    api.start();
    const auto result = run_velk({"edit", file.string(), "--editor", "true"}, api.url(), {}, "s\n");
    EXPECT_EQ(result.err, "  >> q\n  OK respuesta insertada\n  Warn: '" + file.string() +
                              "' cambio mientras se respondian sus marcadores; no se escribio "
                              "nada (ejecuta velk edit de nuevo).\n");
    EXPECT_EQ(read_file(file), saved_meanwhile);
    // The next edit offers the markers again, even with the file closed unchanged.
    const auto again = run_velk({"edit", file.string(), "--editor", "true"}, api.url(), {}, "n\n");
    EXPECT_NE(again.out.find("1 marcador(es) VELK encontrado(s)"), std::string::npos) << again.out;
}

TEST(CliEdit, AWritableFileInAFolderClosedToNewFilesGetsItsAnswer) {
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path folder = dir.path() / "closed";
    fs::create_directories(folder);
    const fs::path file = dir.write("closed/run.sh", "# VELK: q\n");
    if (geteuid() == 0) {
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    }
    const auto argv =
        as_nobody_when_root({VELK_CLI_BINARY, "edit", file.string(), "--editor", "true"});
    // The copy of the old content that a write in place keeps goes to the cache folder.
    const fs::path cache = dir.path() / "cache";
    fs::create_directories(cache);
    fs::permissions(cache, fs::perms(0777));
    fs::permissions(folder, fs::perms(0555));
    const auto result = run_process(
        argv, {{"VELK_API_ENDPOINT", api.endpoint()}, {"XDG_CACHE_HOME", cache.string()}}, "s\n");
    fs::permissions(folder, fs::perms(0755));
    EXPECT_EQ(result.err, "  >> q\n  OK respuesta insertada\n");
    EXPECT_EQ(read_file(file), "#> VELK: q\nls\n");
}

TEST(CliEdit, AFailedWriteStoresNoCacheSoTheNextEditAsksAgain) {
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path folder = dir.path() / "shared";
    fs::create_directories(folder);
    const fs::path file = dir.write("shared/run.sh", "# VELK: q\n");
    // A file velk may read but not write, in a folder where the cache could be written.
    fs::permissions(file, fs::perms(0444));
    if (geteuid() == 0) {
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    }
    const auto argv =
        as_nobody_when_root({VELK_CLI_BINARY, "edit", file.string(), "--editor", "true"});
    const Env env = {{"VELK_API_ENDPOINT", api.endpoint()}};
    const auto failed = run_process(argv, env, "s\n");
    EXPECT_EQ(failed.err, "  >> q\n  OK respuesta insertada\n  Error: write: Permission denied\n");
    EXPECT_EQ(failed.out.find("Listo."), std::string::npos) << failed.out;
    EXPECT_EQ(read_file(file), "# VELK: q\n");
    EXPECT_FALSE(fs::exists(folder / ".velk.cache"));

    const auto again = run_process(argv, env, "n\n");
    EXPECT_NE(again.out.find("1 marcador(es) VELK encontrado(s)"), std::string::npos) << again.out;
}

TEST(CliEdit, AnythingButARegularFileWhereTheCacheGoesIsLeftAloneWithAWarning) {
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path victim = dir.write("victim/.bashrc", "export A=1\n");
    const fs::path shared = dir.path() / "tmp";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms(01777));
    const fs::path cache = shared / ".velk.cache";
    // Planted by another user where they can: a sticky folder open to everyone.
    const struct {
        const char* name;
        std::vector<std::string> plant;
    } cases[] = {
        {"a link to another user's file", {"ln", "-s", victim.string(), cache.string()}},
        {"a dangling link", {"ln", "-s", (dir.path() / "victim/made").string(), cache.string()}},
        {"a FIFO", {"mkfifo", cache.string()}},
    };
    for (const auto& c : cases) {
        fs::remove(cache);
        ASSERT_EQ(run_process(as_nobody_when_root(c.plant)).exit_status, 0) << c.name;
        const fs::path file = dir.write("tmp/notes.txt", "# VELK: q\n");
        const auto result =
            run_velk({"edit", file.string(), "--editor", "true"}, api.endpoint(), {}, "s\n");
        EXPECT_FALSE(result.timed_out) << c.name;
        EXPECT_EQ(result.err, "Warn: '" + cache.string() +
                                  "' no es un archivo regular: se deja como esta y se sigue sin "
                                  "cache.\n  >> q\n  OK respuesta insertada\n")
            << c.name;
        EXPECT_NE(result.out.find("VELK: Listo.\n"), std::string::npos) << c.name;
        EXPECT_EQ(read_file(file), "#> VELK: q\nls\n") << c.name;
        EXPECT_TRUE(fs::is_symlink(cache) || fs::is_fifo(cache)) << c.name;
        EXPECT_EQ(read_file(victim), "export A=1\n") << c.name;
        EXPECT_FALSE(fs::exists(dir.path() / "victim/made")) << c.name;
    }
}

// A real editor on a real terminal: vi types the marker in, velk answers it once vi exits.
TEST(CliEdit, AnswersWhatWasTypedInViUnderTmux) {
    FakeApi api({200, ask_response_json("s", "ls -la"), "application/json", false});
    TempDir dir;
    const fs::path file = dir.path() / "script.sh";
    const std::string socket = (dir.path() / "tmux.sock").string();
    const auto tmux = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"tmux", "-S", socket});
        return run_process(args);
    };
    const auto screen = [&] { return tmux({"capture-pane", "-p", "-t", "velk"}).out; };
    ASSERT_EQ(tmux({"new-session", "-d", "-s", "velk", "-x", "100", "-y", "30", "env",
                    "VELK_API_ENDPOINT=" + api.endpoint(), VELK_CLI_BINARY, "edit", file.string(),
                    "--editor", "vim.tiny"})
                  .exit_status,
              0);
    // The tmux server goes with the test, whatever the outcome.
    const std::unique_ptr<void, std::function<void(void*)>> server(
        &dir, [&](void*) { tmux({"kill-server"}); });
    // vi is up once it draws the empty lines of the new file.
    EXPECT_TRUE(eventually([&] { return screen().find("\n~") != std::string::npos; })) << screen();
    tmux({"send-keys", "-t", "velk", "i", "# VELK: como listo archivos", "Escape"});
    tmux({"send-keys", "-t", "velk", ":wq", "Enter"});
    EXPECT_TRUE(eventually([&] { return read_file(file).find("#> VELK") != std::string::npos; }))
        << screen();
    EXPECT_EQ(read_file(file), "#> VELK: como listo archivos\nls -la\n");
}

}  // namespace
}  // namespace velk::test
