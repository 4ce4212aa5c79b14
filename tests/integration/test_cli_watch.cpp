/*
 * Integration tests run the velk CLI's watch command as a background process against a fake
 * velk-api, write files into temporary folders and poll until those files are rewritten with
 * answers. Watch wraps BackgroundProcess: it builds the command line, puts the endpoint into the
 * environment, waits for the banner before a test writes anything, and stops the process when it
 * goes out of scope. Each test then checks the rewritten file contents, the request bodies the
 * fake API recorded, and the progress and warning lines on the watch's stdout and stderr. Timing
 * claims rest on eventually polling rather than fixed sleeps, except where a window must have
 * passed.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "bounded_server.hpp"
#include "cli_support.hpp"
#include "harness.hpp"
#include "marker_support.hpp"
#include "support/ports.hpp"

namespace velk::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Counts occurrences of part in text, overlaps included, because each search resumes one byte
// after the last hit; for example "aaa" with "aa" gives 2.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// velk watch in the background, pointed at `api`, ready once its banner is out.
class Watch {
public:
    // Goes through the endpoint overload, which prepends the binary and "watch" to args.
    Watch(const FakeApi& api, const std::vector<std::string>& args) : Watch(api.endpoint(), args) {}
    // Same as above, with extra environment variables such as VELK_WATCH_WINDOW for the process.
    Watch(const FakeApi& api, const std::vector<std::string>& args, Env env)
        : Watch(api.endpoint(), velk_args(args), std::move(env)) {}
    // For a server known only by its URL, such as FakeHttpServer or a refused address.
    Watch(const std::string& endpoint, const std::vector<std::string>& args)
        : Watch(endpoint, velk_args(args), {}) {}
    // The watch as the program `run` starts it (another user's, for one), with `env` added.
    Watch(const std::string& endpoint, const std::vector<std::string>& run, Env env)
        : m_process(run, with_endpoint(std::move(env), endpoint)) {
        // Writing files before the banner is out could race the watch's setup. If the banner never
        // comes, a failure with stderr is recorded, but construction still completes.
        EXPECT_TRUE(eventually([&] { return out().find("Ctrl+C") != std::string::npos; })) << err();
    }
    // Stopping here means a failing assertion cannot leave a watch process running into the next
    // test.
    ~Watch() { m_process.stop(); }

    pid_t pid() const { return m_process.pid(); }
    std::string out() const { return m_process.out(); }
    std::string err() const { return m_process.err(); }

    // Public so that tests can wrap the resulting command, for example under prlimit or
    // as_nobody_when_root, and pass it to the run overload.
    static std::vector<std::string> velk_args(std::vector<std::string> args) {
        args.insert(args.begin(), {VELK_CLI_BINARY, "watch"});
        return args;
    }

private:
    // The endpoint travels through the environment, not the command line.
    static Env with_endpoint(Env env, const std::string& endpoint) {
        env.emplace("VELK_API_ENDPOINT", endpoint);
        return env;
    }

    BackgroundProcess m_process;
};

// Only regular saves directly inside the watched folder are answered. A subfolder is skipped when
// -r is not given, .log files are not read, and a FIFO must not block the loop.
TEST(CliWatch, AnswersSavedFilesOfTheFolderOnly) {
    FakeApi api({200, ask_response_json("s", "ss -tulnp"), "application/json", false});
    TempDir dir;
    fs::create_directories(dir.path() / "sub");
    Watch watch(api, {dir.path().string()});
    // The banner is matched byte for byte. Without -r it reports "Recursivo: no" and lists the
    // three marker prefixes the watch accepts.
    EXPECT_EQ(watch.out(), "\nVELK Watch\n\n  Monitoreando: " + dir.path().string() +
                               "\n  Recursivo: no\n  Marcadores: # VELK: | // VELK: | -- VELK:\n\n"
                               "  Escribe '# VELK: tu pregunta' en cualquier archivo y guarda.\n"
                               "  VELK reemplazara la linea con la respuesta.\n\n"
                               "  Detener: Ctrl+C\n\n");

    // Nested one level down: unanswered, because the watch is not recursive.
    const fs::path nested = dir.write("sub/deep.py", "# VELK: no se ve\n");
    const fs::path log = dir.write("app.log", "# VELK: no se lee\n");
    // Opening a named pipe would wait for a writer: the loop must not.
    ASSERT_EQ(mkfifo((dir.path() / "pipe.txt").c_str(), 0600), 0);
    // The leading indentation must survive: the marker becomes "#>" and the answer is written on
    // the next line with the same two-space indent.
    const fs::path deploy = dir.write("deploy.ps1", "  # VELK: ver puertos\n");
    // A marker turned into "#>" is how an answered line is recognised, so it cannot be asked
    // again.
    ASSERT_TRUE(eventually([&] { return read_file(deploy).find("#> VELK") != std::string::npos; }));
    EXPECT_EQ(read_file(deploy), "  #> VELK: ver puertos\n  ss -tulnp\n");
    EXPECT_TRUE(eventually([&] { return watch.out().find("OK deploy.ps1") != std::string::npos; }));
    // The ">>" line (question seen) must come right before the "OK" line (answer inserted) for the
    // same file.
    EXPECT_NE(watch.out().find("  >> deploy.ps1 → ver puertos\n  OK deploy.ps1 → respuesta "
                               "insertada\n"),
              std::string::npos)
        << watch.out();

    // Exactly one request proves that the nested file, the log and the pipe produced no questions.
    ASSERT_EQ(api.requests().size(), 1u);
    const auto sent = nlohmann::json::parse(api.requests()[0].body);
    // The prompt is built from the file's extension and the question text after the marker.
    EXPECT_EQ(sent["message"],
              "Responde SOLO con codigo ejecutable, sin explicaciones, sin markdown. Contexto: "
              "archivo .ps1. Pregunta: ver puertos");
    // A .ps1 file sets the command dialect to powershell.
    EXPECT_EQ(sent["context"]["command_dialect"], "powershell");
    EXPECT_EQ(read_file(nested), "# VELK: no se ve\n");
    EXPECT_EQ(read_file(log), "# VELK: no se lee\n");
}

TEST(CliWatch, RecursiveWatchSeesFoldersMadeAfterTheStart) {
    FakeApi api({200, ask_response_json("s", "x"), "application/json", false});
    TempDir dir;
    // With -r, folders created after the start, two levels at once here, are picked up.
    Watch watch(api, {"-r", dir.path().string()});
    const fs::path file = dir.write("new/deeper/q.sql", "-- VELK: q\n");
    // A "--" marker becomes "-->", like "#" becomes "#>".
    EXPECT_TRUE(eventually([&] { return read_file(file) == "--> VELK: q\nx\n"; }))
        << read_file(file) << watch.err();
}

// Watching a single file must survive saves that replace it by rename, which give the name a new
// inode. A sibling file in the same folder is still left alone.
TEST(CliWatch, AWatchedFileReplacedByRenameStaysWatched) {
    FakeApi api({200, ask_response_json("s", "x"), "application/json", false});
    TempDir dir;
    const fs::path file = dir.write("notes.md", "nada\n");
    Watch watch(api, {file.string()});
    dir.write("other.md", "# VELK: no es el vigilado\n");

    save_by_rename(file, "# VELK: uno\n");
    ASSERT_TRUE(eventually([&] { return read_file(file) == "#> VELK: uno\nx\n"; }));
    // The second save keeps the answered "#>" line; only "dos" should be asked, so two requests in
    // total.
    save_by_rename(file, "#> VELK: uno\nx\n# VELK: dos\n");
    EXPECT_TRUE(eventually([&] { return read_file(file) == "#> VELK: uno\nx\n#> VELK: dos\nx\n"; }))
        << read_file(file);
    EXPECT_EQ(api.requests().size(), 2u);
    EXPECT_EQ(read_file(dir.path() / "other.md"), "# VELK: no es el vigilado\n");
}

// The answer line copies its marker line's ending: C ends in CRLF, so "x\r\n"; D ends in LF, so
// "x\n". A save arriving within the window after an answer waits until the window closes.
TEST(CliWatch, ASaveWithinTheWindowIsAnsweredOnceItEndsWithEachLinesOwnEnd) {
    FakeApi api({200, ask_response_json("s", "x"), "application/json", false});
    TempDir dir;
    Watch watch(api, {dir.path().string()});
    const auto first_save = std::chrono::steady_clock::now();
    const fs::path file = dir.write("t.txt", "a\r\n# VELK: C\r\n");
    ASSERT_TRUE(eventually([&] { return read_file(file) == "a\r\n#> VELK: C\r\nx\r\n"; }))
        << read_file(file);
    // Appended right after velk's own rewrite, so it falls inside the window that follows that
    // answer.
    std::ofstream(file, std::ios::app) << "# VELK: D\n";
    ASSERT_TRUE(eventually([&] {
        return read_file(file) == "a\r\n#> VELK: C\r\nx\r\n#> VELK: D\nx\n";
    })) << read_file(file);
    // Held back until the window of the first answer was over, then answered once.
    EXPECT_GE(std::chrono::steady_clock::now() - first_save, seconds(5));
    // Two requests: C was not asked again, even though the file was saved twice more.
    EXPECT_EQ(api.requests().size(), 2u);
}

TEST(CliWatch, ASaveMadeWhileASlowAnswerIsOutIsAnsweredAndTheStaleAnswerIsDropped) {
    std::atomic<int> asked{0};
    // The first answer is held until the file has been saved again (or, should the test fail
    // first, for a minute), so it is stale when it comes, however slow the machine.
    std::promise<void> saved_again;
    const std::shared_future<void> second_save = saved_again.get_future().share();
    FakeHttpServer api;
    // Only the first question blocks; asked++ == 0 is true once, so the later re-asks answer at
    // once.
    api.post("/v1/ask", [&asked, second_save](const RecordedRequest&) {
        if (asked++ == 0) {
            second_save.wait_for(k_patience);
        }
        return FakeResponse::text(200, ask_response_json("s", "x"), "application/json");
    });
    api.start();
    TempDir dir;
    Watch watch(api.url(), {dir.path().string()});
    const fs::path file = dir.write("a.sh", "# VELK: A\n");
    // The second save waits until the first question is in flight, so it really happens while the
    // answer is outstanding.
    EXPECT_TRUE(eventually([&] { return asked == 1; }));
    dir.write("a.sh", "# VELK: A\n# VELK: B\n");
    // Released only after the new content is on disk, so the first answer arrives for a file that
    // has already changed.
    saved_again.set_value();
    EXPECT_TRUE(eventually([&] { return read_file(file) == "#> VELK: A\nx\n#> VELK: B\nx\n"; }))
        << read_file(file) << watch.err();
    // Three asks: A from the first save (answer dropped), then A and B from the content actually
    // saved.
    EXPECT_EQ(asked, 3);
    EXPECT_NE(watch.err().find("'" + file.string() +
                               "' cambio mientras se respondian sus "
                               "marcadores; no se sobrescribe (se respondera lo guardado).\n"),
              std::string::npos)
        << watch.err();
    // The dropped answer never said it was inserted.
    EXPECT_TRUE(eventually([&] {
        // The output shows A seen twice, but only two inserted answers.
        return watch.out().find(
                   "  >> a.sh → A\n  >> a.sh → A\n  >> a.sh → B\n"
                   "  OK a.sh → respuesta insertada\n"
                   "  OK a.sh → respuesta insertada\n") != std::string::npos;
    })) << watch.out();
    // Exactly two "OK" lines confirm that the stale answer was not reported as inserted.
    EXPECT_EQ(count_of(watch.out(), "  OK "), 2u) << watch.out();
}

// The answer must not be written while another process holds the file open for writing, or that
// writer's later appends would interleave with the rewrite or be lost.
TEST(CliWatch, AFileHeldOpenByAWriterIsRewrittenOnlyOnceItHasClosedIt) {
    FakeApi api({200, ask_response_json("s", "x"), "application/json", false});
    TempDir dir;
    const fs::path file = dir.write("held.txt", "l1\n");
    Watch watch(api, {dir.path().string()});
    // The shell keeps descriptor 3 open in append mode and writes l2 to l8 at 0.3 s intervals, so
    // it holds the file for about two seconds.
    BackgroundProcess writer({"sh", "-c",
                              "exec 3>>\"$0\"; for i in 2 3 4 5 6 7 8; do echo l$i >&3; sleep "
                              "0.3; done",
                              file.string()});
    ASSERT_TRUE(eventually([&] { return read_file(file).find("l2\n") != std::string::npos; }));
    std::ofstream(file, std::ios::app) << "# VELK: q\n";
    // The question goes out while the writer still holds the file; only the rewrite is deferred.
    ASSERT_TRUE(eventually([&] { return !api.requests().empty(); }));
    EXPECT_TRUE(writer.wait_exit(seconds(15)).has_value());
    EXPECT_TRUE(eventually([&] {
        return read_file(file).find("#> VELK: q\nx\n") != std::string::npos;
    })) << read_file(file)
        << watch.err();
    const std::string content = read_file(file);
    // All eight lines survive, both the one written before the watch and the seven appended during
    // the hold.
    for (int i = 1; i <= 8; ++i) {
        EXPECT_NE(content.find("l" + std::to_string(i) + "\n"), std::string::npos) << content;
    }
    // The plain marker is gone, replaced by its "#>" form.
    EXPECT_EQ(content.find("# VELK: q"), std::string::npos) << content;
}

// No lease can be had on a colleague's file in a shared folder: the user's own writer, which
// the user can see, holds the answer back all the same, and the answer lands once it is done.
TEST(CliWatch, AnotherUsersFileHeldOpenByTheUsersOwnWriterIsRewrittenOnlyOnceItHasClosedIt) {
    // Root is needed so that as_nobody_when_root can run the watch and the writer under another
    // account, while the file stays owned by root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs a second user to own the file";
    }
    FakeApi api({200, ask_response_json("s", "x"), "application/json", false});
    TempDir dir;
    // 0755 lets the other account traverse the temp folder. 01777 on shared makes it a sticky,
    // world-writable folder, and 0666 lets the writer append to root's file.
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path shared = dir.path() / "shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms(01777));
    const fs::path file = dir.write("shared/notes.txt", "w0\n");
    fs::permissions(file, fs::perms(0666));
    const fs::path done = dir.path() / "done";
    // The whole watch command runs as the other account, so to it notes.txt is someone else's
    // file.
    Watch watch(api.endpoint(), as_nobody_when_root(Watch::velk_args({shared.string()})), {});
    // The writer loops until the done file exists, appending w1, w2, ... every 0.05 s, then writes
    // "end" and closes. It is also the other account, so the watch can see its open descriptor.
    BackgroundProcess writer(as_nobody_when_root(
        {"sh", "-c",
         "exec 3>>\"$0\"; i=0; until [ -e \"$1\" ]; do i=$((i+1)); echo w$i >&3; sleep 0.05; "
         "done; echo end >&3",
         file.string(), done.string()}));
    ASSERT_TRUE(eventually([&] { return read_file(file).find("w1\n") != std::string::npos; }));
    std::ofstream(file, std::ios::app) << "# VELK: q\n";
    ASSERT_TRUE(eventually([&] { return !api.requests().empty(); })) << watch.err();
    // The writer goes on for a good while after the answer came back; the answer waits.
    const std::size_t asked_at = count_of(read_file(file), "\n");
    ASSERT_TRUE(eventually([&] { return count_of(read_file(file), "\n") > asked_at + 20; }));
    EXPECT_EQ(read_file(file).find("#> VELK: q"), std::string::npos) << read_file(file);

    // Creating done lets the writer's loop end and close the file.
    std::ofstream(done) << "";
    ASSERT_TRUE(writer.wait_exit(seconds(15)).has_value());
    EXPECT_TRUE(eventually([&] {
        return read_file(file).find("#> VELK: q\nx\n") != std::string::npos;
    })) << read_file(file)
        << watch.err();
    const std::string content = read_file(file);
    // Every line the writer wrote is there, up to its last.
    EXPECT_NE(content.find("\nend\n"), std::string::npos) << content;
    // w0 starts the file with no newline before it, so "\nw" counts w1 to wN. For N = 30, i runs
    // from 0 to 30 and every line, w0 included, is checked.
    for (std::size_t i = 0; i <= count_of(content, "\nw"); ++i) {
        EXPECT_NE(content.find("w" + std::to_string(i) + "\n"), std::string::npos) << content;
    }
    EXPECT_EQ(content.find("# VELK: q"), std::string::npos) << content;
}

TEST(CliWatch, AFailingQuestionGetsOneErrorLinePerSaveOfTheUser) {
    FakeApi api({503, "down", "text/plain", false});
    TempDir dir;
    // Without a window velk's own rewrite is looked at as soon as its task is done.
    Watch watch(api, {dir.path().string()}, {{"VELK_WATCH_WINDOW", "0"}});
    const fs::path file = dir.write("a.sh", "# VELK: q\n");
    // On failure an error line is inserted above the marker, and the marker stays unanswered.
    const std::string failed_once = "# VELK error: HTTP 503 Service Unavailable\n# VELK: q\n";
    ASSERT_TRUE(eventually([&] { return read_file(file) == failed_once; })) << read_file(file);
    EXPECT_TRUE(eventually([&] {
        return watch.err().find("  Error: HTTP 503 Service Unavailable\n") != std::string::npos;
    }));
    // Another file's save, seen after the rewrite's own events, is answered after them: by
    // then velk's own rewrite would have started a question, and it started none.
    const fs::path probe = dir.write("probe.sh", "# VELK: p\n");
    EXPECT_TRUE(eventually([&] { return read_file(probe).find("# VELK error:") == 0; }))
        << read_file(probe);
    EXPECT_EQ(read_file(file), failed_once);
    // Two requests, a.sh and the probe, with the second being the probe's question. No retry came
    // from the error-line rewrite.
    ASSERT_EQ(api.requests().size(), 2u);
    EXPECT_NE(api.requests()[1].body.find("Pregunta: p\""), std::string::npos)
        << api.requests()[1].body;

    // The server is back and the user saves the very same bytes: that save is asked again.
    api.answer_with({200, ask_response_json("s", "x"), "application/json", false});
    // Bytes identical to velk's own rewrite, but this time a user save. It must be asked again,
    // and the old error line stays above the answered marker.
    dir.write("a.sh", failed_once);
    EXPECT_TRUE(eventually([&] {
        return read_file(file) == "# VELK error: HTTP 503 Service Unavailable\n#> VELK: q\nx\n";
    })) << read_file(file)
        << watch.err();
    EXPECT_EQ(api.requests().size(), 3u);
}

// An append 2 ms after a marker save races the answer. The appended line must always survive:
// either the answer includes it, or the watch backs off with a warning naming the file.
TEST(CliWatch, AnAppendRightAfterAMarkerSaveIsNeverLost) {
    FakeApi api({200, ask_response_json("s", "x"), "application/json", false});
    TempDir dir;
    Watch watch(api, {dir.path().string()});
    std::vector<fs::path> files;
    for (int i = 0; i < 20; ++i) {
        files.push_back(dir.path() / ("f" + std::to_string(i) + ".sh"));
        std::ofstream(files.back()) << "# VELK: q\n";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::ofstream(files.back(), std::ios::app) << "echo resto\n";
    }
    // Each file ends answered with the appended line in it, or as the user left it with a
    // warning that names it.
    const auto settled = [&](const fs::path& file) {
        const std::string content = read_file(file);
        return content.find("echo resto\n") != std::string::npos &&
               (content.find("#> VELK: q\nx\n") != std::string::npos ||
                watch.err().find("'" + file.string() + "' cambio") != std::string::npos);
    };
    // Each of the 20 files must reach one of the two outcomes described in the comment above.
    EXPECT_TRUE(eventually([&] { return std::all_of(files.begin(), files.end(), settled); }))
        << watch.err();
    for (const fs::path& file : files) {
        EXPECT_NE(read_file(file).find("echo resto\n"), std::string::npos) << file;
    }
}

TEST(CliWatch, ANewFileIsAnsweredOnceItsWriterHasClosedIt) {
    FakeApi api({200, ask_response_json("s", "x"), "application/json", false});
    TempDir dir;
    Watch watch(api, {dir.path().string()});
    const fs::path file = dir.path() / "p.sh";
    // Left open after the flush, so the file exists with its marker while a writer still holds it.
    std::ofstream writer(file, std::ios::binary);
    writer << "# VELK: q\n" << std::flush;
    // Events come in order: once a later file is answered, the open one has been looked at.
    const fs::path later = dir.write("later.sh", "# VELK: despues\n");
    ASSERT_TRUE(eventually([&] { return read_file(later) == "#> VELK: despues\nx\n"; }));
    // Still untouched, and only later.sh was asked, because p.sh's writer has not closed.
    EXPECT_EQ(read_file(file), "# VELK: q\n");
    EXPECT_EQ(api.requests().size(), 1u);

    writer << "REST OF FILE\n";
    writer.close();
    // After the close the answer goes in, and "REST OF FILE", written while the file was held,
    // stays after it.
    EXPECT_TRUE(eventually([&] { return read_file(file) == "#> VELK: q\nx\nREST OF FILE\n"; }))
        << read_file(file);
    EXPECT_EQ(api.requests().size(), 2u);
}

TEST(CliWatch, TenSlowFilesSavedAtOnceAreAllAskedAtOnce) {
    // The fake velk-api holds every question until ten are in at the same time (or a while
    // has passed without that), then answers.
    constexpr std::size_t k_files = 10;
    std::mutex mutex;
    std::condition_variable arrived;
    std::size_t in_flight = 0;
    std::size_t most_in_flight = 0;
    FakeHttpServer api;
    // Each request waits up to 20 s until ten have been in flight together. A watch that asked one
    // at a time would make every request wait the full 20 s, and most_in_flight would stay at 1.
    api.post("/v1/ask", [&](const RecordedRequest&) {
        std::unique_lock lock(mutex);
        most_in_flight = std::max(most_in_flight, ++in_flight);
        arrived.notify_all();
        // The predicate checks most_in_flight, not in_flight, so once ten overlapped, every
        // waiting request returns, even as in_flight falls.
        arrived.wait_for(lock, seconds(20), [&] { return most_in_flight >= k_files; });
        --in_flight;
        return FakeResponse::text(200, ask_response_json("s", "x"), "application/json");
    });
    api.start();
    TempDir dir;
    Watch watch(api.url(), {dir.path().string()});
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < k_files; ++i) {
        files.push_back(dir.write("f" + std::to_string(i) + ".sh", "# VELK: q\n"));
    }
    for (const fs::path& file : files) {
        // 45 s per file allows for the handler's 20 s wait in case concurrency fails.
        EXPECT_TRUE(eventually([&] { return read_file(file) == "#> VELK: q\nx\n"; }, seconds(45)))
            << file;
    }
    const std::lock_guard lock(mutex);
    EXPECT_EQ(most_in_flight, k_files);
}

TEST(CliWatch, AByteOrderMarkDoesNotHideAFirstLineMarkerAndStays) {
    FakeApi api({200, ask_response_json("s", "x"), "application/json", false});
    TempDir dir;
    Watch watch(api, {dir.path().string()});
    // A UTF-8 byte order mark before the marker must not hide it, and it is kept at the start of
    // the rewritten file.
    const fs::path file = dir.write("nota.txt", "\xEF\xBB\xBF# VELK: q\r\nresto\r\n");
    EXPECT_TRUE(eventually([&] {
        return read_file(file) == "\xEF\xBB\xBF#> VELK: q\r\nx\r\nresto\r\n";
    })) << read_file(file);
}

// Each watch takes the other's error line for a save that only adds it: not asked again.
TEST(CliWatch, TwoWatchesOfOneFolderWriteAnErrorLineEachAtMostWhileTheApiIsDown) {
    TempDir dir;
    // A URL that refuses connections makes every question fail with an "API:" error.
    const std::string down = refused_url();
    Watch first(down, {dir.path().string()});
    Watch second(down, {dir.path().string()});
    const fs::path file = dir.write("a.sh", "# VELK: q\n");
    ASSERT_TRUE(
        eventually([&] { return read_file(file).find("VELK error: API: ") != std::string::npos; }));
    // Two windows of 5 seconds each: time enough for each watch to answer the other's line.
    std::this_thread::sleep_for(seconds(11));
    const std::string settled = read_file(file);
    // Each watch may write one error line, and each sees the other's line as a save that only adds
    // it. Two lines at most, with the marker still last.
    EXPECT_LE(count_of(settled, "# VELK error: API: "), 2u) << settled;
    EXPECT_TRUE(settled.ends_with("# VELK: q\n")) << settled;
    // Six more seconds without change show that the exchange has stopped, not just slowed.
    std::this_thread::sleep_for(seconds(6));
    EXPECT_EQ(read_file(file), settled);
}

// Memory does not grow with the file: a large file without markers is scanned under an
// address-space limit far below what holding its lines would take, and later saves are answered.
TEST(CliWatch, ALargeFileIsScannedInLittleMemory) {
    if (k_sanitized) {
        GTEST_SKIP() << "a sanitizer build cannot run under an address-space limit";
    }
    FakeApi api({200, ask_response_json("s", "x"), "application/json", false});
    TempDir dir;
    // prlimit caps the address space at 512 MiB. The file has 128 × 2^20 = 134,217,728 empty
    // lines, so holding even 8 bytes per line would need 1 GiB.
    std::vector<std::string> run = {"prlimit", "--as=" + std::to_string(512 * k_mebibyte), "--"};
    for (std::string& arg : Watch::velk_args({dir.path().string()})) {
        run.push_back(std::move(arg));
    }
    Watch watch(api.endpoint(), run, {});
    const fs::path large = dir.path() / "dump.sql";
    {
        std::ofstream out(large, std::ios::binary);
        // One mebibyte of newlines, written 128 times.
        const std::string lines(std::size_t{1} << 20, '\n');
        for (int i = 0; i < 128; ++i) {
            out << lines;
        }
    }
    // Answered under the limit, so the scan of dump.sql neither crashed the watch nor stalled it.
    const fs::path later = dir.write("later.sh", "# VELK: q\n");
    EXPECT_TRUE(eventually([&] { return read_file(later) == "#> VELK: q\nx\n"; }, seconds(60)))
        << read_file(later) << watch.err();
    // The file without markers is left at exactly its 128 MiB.
    EXPECT_EQ(fs::file_size(large), std::uintmax_t{128} << 20);
}

TEST(CliWatch, AWatchedFolderThatGoesIsWatchedAgainOnceItIsBack) {
    FakeApi api({200, ask_response_json("s", "x"), "application/json", false});
    TempDir dir;
    const fs::path proj = dir.path() / "proj";
    fs::create_directories(proj);
    Watch watch(api, {"-r", proj.string()});
    // Waits for each of the two warnings to have appeared exactly times times, so a repeated
    // warning fails the check.
    const auto warned = [&](std::size_t times) {
        return eventually([&] {
            return count_of(watch.err(), proj.string() +
                                             " was removed or moved away: it is "
                                             "watched again once it is back") == times &&
                   count_of(watch.err(), "nothing watched is left: waiting for it to come back") ==
                       times;
        });
    };
    // Removing the only watched folder leaves nothing watched, and the watch waits rather than
    // exiting.
    fs::remove_all(proj);
    ASSERT_TRUE(warned(1)) << watch.err();
    fs::create_directories(proj / "sub");
    // Written into a subfolder created right after the folder came back. It is answered, so the
    // recursive watch is rebuilt over the new tree.
    const fs::path early = dir.write("proj/sub/early.sh", "# VELK: antes\n");
    EXPECT_TRUE(eventually([&] { return read_file(early) == "#> VELK: antes\nx\n"; }))
        << watch.err();
    const fs::path later = dir.write("proj/sub/later.sh", "# VELK: despues\n");
    EXPECT_TRUE(eventually([&] { return read_file(later) == "#> VELK: despues\nx\n"; }));

    // Moved away, the tree is no longer what was watched under that name.
    fs::rename(proj, dir.path() / "moved");
    ASSERT_TRUE(warned(2)) << watch.err();
    fs::create_directories(proj);
    const fs::path back = dir.write("proj/back.sh", "# VELK: otra vez\n");
    EXPECT_TRUE(eventually([&] { return read_file(back) == "#> VELK: otra vez\nx\n"; }))
        << watch.err();
}

// inotify's queue holds so many events; once it overflowed, watch lists the tree again.
TEST(CliWatch, SavesMadeWhileTheEventQueueOverflowedAreAnswered) {
    // The kernel's per-instance queue limit. Zero means it could not be read, and above 200000 it
    // would take too long to overflow.
    std::size_t queue = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue;
    if (queue == 0 || queue > 200000) {
        GTEST_SKIP() << "the event queue cannot be overflowed here (" << queue << " events)";
    }
    FakeApi api({200, ask_response_json("s", "x"), "application/json", false});
    TempDir dir;
    Watch watch(api, {"-r", dir.path().string()});
    // A stopped watch reads no events, so they pile up in the queue.
    ASSERT_EQ(kill(watch.pid(), SIGSTOP), 0);
    // Each new file is two events: its creation and its writer's close.
    for (std::size_t i = 0; i < queue / 2 + 1000; ++i) {
        std::ofstream(dir.path() / ("f" + std::to_string(i) + ".log"));
    }
    const fs::path saved = dir.write("saved.sh", "# VELK: q\n");
    // nueva is created while stopped, so its creation may be among the missed events; listing the
    // tree again must still find it.
    const fs::path inside = dir.write("nueva/dentro.sh", "# VELK: r\n");
    ASSERT_EQ(kill(watch.pid(), SIGCONT), 0);
    EXPECT_TRUE(eventually([&] {
        return watch.err().find(
                   "too many changes at once: some were missed; the watched "
                   "folders were listed again and the files changed meanwhile "
                   "are looked at as saved") != std::string::npos;
    })) << watch.err();
    EXPECT_TRUE(eventually([&] { return read_file(saved) == "#> VELK: q\nx\n"; }));
    EXPECT_TRUE(eventually([&] { return read_file(inside) == "#> VELK: r\nx\n"; }));
    // The folder made meanwhile is watched from then on.
    const fs::path later = dir.write("nueva/despues.sh", "# VELK: s\n");
    EXPECT_TRUE(eventually([&] { return read_file(later) == "#> VELK: s\nx\n"; })) << watch.err();
}

TEST(CliWatch, AMissingPathEndsAtOnce) {
    TempDir dir;
    const std::string missing = (dir.path() / "nada").string();
    // Port 9 is never contacted, because the path check comes first.
    const auto result = run_velk({"watch", missing}, "http://127.0.0.1:9");
    // A missing path is reported on stderr, yet the exit status is 0.
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: La ruta '" + missing + "' no existe.\n");
}

}  // namespace
}  // namespace velk::test
