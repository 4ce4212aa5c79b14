// velk's writes where a careless one loses data: full disks, interrupted rewrites, links and
// files another user planted, access lists and attributes, files mounted on their own.

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli_support.hpp"
#include "harness.hpp"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> k_as_nobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                              "--clear-groups", "--"};

// A file system of the test's own, detached when the test ends.
class Mount {
public:
    Mount(const char* source, const fs::path& at, const char* type, unsigned long flags,
          const std::string& options)
        : m_at(at) {
        m_mounted = ::mount(source, at.c_str(), type, flags,
                            options.empty() ? nullptr : options.c_str()) == 0;
    }
    ~Mount() {
        if (m_mounted) {
            ::umount2(m_at.c_str(), MNT_DETACH);
        }
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    bool mounted() const { return m_mounted; }

private:
    fs::path m_at;
    bool m_mounted = false;
};

// The files velk leaves beside the ones it writes: none, once it is done.
std::vector<std::string> leftovers_in(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp") != std::string::npos || name.find(".bak") != std::string::npos) {
            found.push_back(name);
        }
    }
    return found;
}

// A file of `size` bytes of text lines that starts with a marker.
std::string marked_text(std::size_t size) {
    std::string text = "# VELK: q\n";
    while (text.size() < size) {
        text += "line of the original text, kept whole\n";
    }
    return text;
}

// A file of text lines that starts with a marker and has a second hard link, so that velk
// rewrites it in place, and the answers `velk edit` reads for it.
class LinkedFile {
public:
    explicit LinkedFile(std::size_t size)
        : m_file(m_dir.path() / "big.log"),
          m_linked(m_dir.path() / "big-link.log"),
          m_old(marked_text(size)),
          m_answers(m_dir.write("answers", "s\n")) {}

    const TempDir& dir() const { return m_dir; }
    const fs::path& file() const { return m_file; }
    const fs::path& linked() const { return m_linked; }
    const std::string& old() const { return m_old; }

    // The old text in both names again, and no edit cache.
    void arrange() const {
        fs::remove(m_linked);
        fs::remove(m_dir.path() / ".velk.cache");
        std::ofstream(m_file, std::ios::trunc) << m_old;
        fs::create_hard_link(m_file, m_linked);
    }

    // A shell that runs `before`, then velk edit on the file with the answers as input.
    std::vector<std::string> edit_command(const std::string& before) const {
        return {"sh",
                "-c",
                before + " exec \"$0\" edit \"$1\" --editor true < \"$2\"",
                VELK_CLI_BINARY,
                m_file.string(),
                m_answers.string()};
    }

private:
    TempDir m_dir;
    fs::path m_file;
    fs::path m_linked;
    std::string m_old;
    fs::path m_answers;
};

TEST(CliCarefulWrites, AHardLinkedFileOnAFullDiskKeepsItsBytesInBothNames) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    const TempDir dir;
    const fs::path disk = dir.path() / "disk";
    fs::create_directories(disk);
    const Mount small("tmpfs", disk, "tmpfs", 0, "size=256k");
    if (!small.mounted()) {
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    }
    const std::string old = marked_text(32 * 1024);
    const fs::path file = disk / "notes.txt";
    std::ofstream(file) << old;
    fs::create_hard_link(file, disk / "linked.txt");
    {
        std::ofstream filler(disk / "filler");
        const std::string block(4096, 'f');
        while (filler << block << std::flush) {
        }
    }
    FakeApi api(
        {200, ask_response_json("s", std::string(64 * 1024, 'x')), "application/json", false});

    const auto result =
        run_velk({"edit", file.string(), "--editor", "true"}, api.endpoint(), {}, "s\n");
    EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
    EXPECT_EQ(read_file(file), old);
    EXPECT_EQ(read_file(disk / "linked.txt"), old);
    EXPECT_TRUE(leftovers_in(disk).empty());
}

// Ctrl+C at any moment of a rewrite in place leaves the old file or the new one, never a part.
TEST(CliCarefulWrites, AnInterruptedRewriteInPlaceNeverLeavesAPart) {
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    const LinkedFile linked_file(2 * 1024 * 1024);
    const TempDir& dir = linked_file.dir();
    const fs::path& file = linked_file.file();
    const fs::path& linked = linked_file.linked();
    const std::string& old = linked_file.old();
    const auto arrange = [&] { linked_file.arrange(); };
    const std::vector<std::string> argv = linked_file.edit_command("");
    const Env env = {{"VELK_API_ENDPOINT", api.endpoint()}};

    // The rewrite runs while velk's copy of the old bytes is there: one run to the end gives the
    // answered text and when, from the start, the copy comes and goes; the runs after it are
    // interrupted at random moments around that span.
    using Clock = std::chrono::steady_clock;
    using std::chrono::microseconds;
    arrange();
    const auto started = Clock::now();
    BackgroundProcess whole(argv, env);
    std::optional<Clock::duration> copy_made;
    std::optional<Clock::duration> copy_gone;
    while (!copy_gone && whole.running()) {
        const bool copy_there = !leftovers_in(dir.path()).empty();
        if (copy_there && !copy_made) {
            copy_made = Clock::now() - started;
        } else if (!copy_there && copy_made) {
            copy_gone = Clock::now() - started;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(whole.wait_exit(std::chrono::seconds(30)), 0) << whole.err();
    const std::string answered = read_file(file);
    ASSERT_NE(answered, old);
    const auto span_end = copy_gone.value_or(Clock::now() - started);
    const auto span_start = copy_made.value_or(span_end / 2);

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> moment(
        std::chrono::duration_cast<microseconds>(span_start).count() / 2,
        std::chrono::duration_cast<microseconds>(span_end).count() * 3 / 2);
    int kept_old = 0;
    // With sanitizers on a busy machine a run takes many times as long: the runs stop at 100
    // or, past the first 10, once a minute has gone.
    const auto runs_end = Clock::now() + std::chrono::seconds(60);
    int run = 0;
    for (; run < 100 && (run < 10 || Clock::now() < runs_end); ++run) {
        SCOPED_TRACE(run);
        arrange();
        BackgroundProcess velk(argv, env);
        std::this_thread::sleep_for(microseconds(moment(random)));
        ::kill(velk.pid(), SIGINT);
        ASSERT_TRUE(velk.wait_exit(std::chrono::seconds(30)).has_value());
        const std::string now = read_file(file);
        ASSERT_TRUE(now == old || now == answered) << "left " << now.size() << " bytes";
        ASSERT_EQ(read_file(linked), now);
        ASSERT_TRUE(leftovers_in(dir.path()).empty());
        kept_old += now == old ? 1 : 0;
    }
    RecordProperty("interrupted_runs", run);
    RecordProperty("runs_that_kept_the_old_file", kept_old);
}

// A signal that would end velk, sent as a rewrite in place truncates the file (the terminal
// closing, a dropped ssh session, Ctrl+\\), waits until the file is whole again: the new text in
// both names, no copy left, and velk ended by that signal. One inherited as ignored stays ignored.
TEST(CliCarefulWrites, ASignalAtTheTruncationOfARewriteInPlaceWaitsForTheWholeFile) {
    if (run_process({"strace", "-qq", "-o", "/dev/null", "true"}).exit_status != 0) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    const LinkedFile linked_file(256 * 1024);
    // The signal comes as the first ftruncate is entered: the one that empties the file.
    const auto edit = [&](const std::string& signal, const std::string& before) {
        Env env = {{"VELK_API_ENDPOINT", api.endpoint()}};
        std::vector<std::string> argv = {"sh", "-c", "ulimit -c 0; exec \"$@\"", "sh"};
        if (!signal.empty()) {
            // LeakSanitizer cannot look for leaks in a traced process, and fails its exit.
            env["ASAN_OPTIONS"] = "detect_leaks=0";
            argv.insert(argv.end(),
                        {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=ftruncate", "-e",
                         "inject=ftruncate:signal=" + signal + ":when=1"});
        }
        const std::vector<std::string> velk = linked_file.edit_command(before);
        argv.insert(argv.end(), velk.begin(), velk.end());
        return run_process(argv, env, {}, std::chrono::seconds(60));
    };
    linked_file.arrange();
    const ProcessResult whole = edit("", "");
    ASSERT_EQ(whole.exit_status, 0) << whole.err;
    const std::string answered = read_file(linked_file.file());
    ASSERT_NE(answered, linked_file.old());

    struct Case {
        const char* signal;
        const char* before;  // what the shell does before it runs velk
        int status;
    };
    for (const Case& c : {Case{"SIGHUP", "", 128 + SIGHUP}, Case{"SIGQUIT", "", 128 + SIGQUIT},
                          Case{"SIGINT", "", 128 + SIGINT}, Case{"SIGTERM", "", 128 + SIGTERM},
                          Case{"SIGHUP", "trap '' HUP;", 0}}) {
        SCOPED_TRACE(std::string(c.before) + c.signal);
        linked_file.arrange();
        const ProcessResult result = edit(c.signal, c.before);
        EXPECT_EQ(result.exit_status, c.status) << result.err;
        const std::string now = read_file(linked_file.file());
        EXPECT_TRUE(now == answered) << "left " << now.size() << " bytes";
        EXPECT_EQ(read_file(linked_file.linked()), now);
        EXPECT_TRUE(leftovers_in(linked_file.dir().path()).empty());
    }
}

TEST(CliCarefulWrites, LinksAndFilesAnotherUserPlantedInASharedFolderAreNotWrittenThrough) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "planting files as another user needs root";
    }
    FakeApi api({200, ask_response_json("s", "rm -rf ~"), "application/json", false});
    const TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path victim = dir.write("home/.bashrc", "# VELK: q\nalias ll='ls -l'\n");
    const fs::path shared = dir.path() / "tmp";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms(01777));
    std::vector<std::string> plant = k_as_nobody;
    plant.insert(plant.end(),
                 {"sh", "-c",
                  "ln -s \"$0\" \"$1/notes.txt\" && ln -s \"$0\" \"$1/report.txt\" && "
                  "ln -s \"$2\" \"$1/dangling.txt\" && printf theirs > \"$1/planted.txt\" && "
                  "chmod 666 \"$1/planted.txt\"",
                  victim.string(), shared.string(), (dir.path() / "made").string()});
    ASSERT_EQ(run_process(plant).exit_status, 0);

    for (const char* name : {"report.txt", "dangling.txt", "planted.txt"}) {
        SCOPED_TRACE(name);
        const std::string path = (shared / name).string();
        const auto result = run_velk({"cmd", "-o", path, "q"}, api.endpoint());
        EXPECT_NE(result.err.find("'" + path + "'"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("OK: Archivo generado"), std::string::npos) << result.err;
    }
    const auto edited = run_velk({"edit", (shared / "notes.txt").string(), "--editor", "true"},
                                 api.endpoint(), {}, "s\n");
    EXPECT_NE(edited.err.find("'" + (shared / "notes.txt").string() + "'"), std::string::npos)
        << edited.err;
    EXPECT_EQ(read_file(victim), "# VELK: q\nalias ll='ls -l'\n");
    EXPECT_FALSE(fs::exists(dir.path() / "made"));
    EXPECT_EQ(read_file(shared / "planted.txt"), "theirs");
}

TEST(CliCarefulWrites, TheAccessListAndTheUsersAttributesStayWithTheFile) {
    const TempDir dir;
    const fs::path file = dir.write("shared.sh", "# VELK: q\n");
    fs::permissions(file, fs::perms(0640));
    const auto acl = run_process({"setfacl", "-m", "u:1234:rw", file.string()});
    const auto attribute = run_process({"setfattr", "-n", "user.origin", "-v", "x", file.string()});
    if (acl.exit_status != 0 || attribute.exit_status != 0) {
        GTEST_SKIP() << "no access lists or user attributes here: " << acl.err << attribute.err;
    }
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    const auto result =
        run_velk({"edit", file.string(), "--editor", "true"}, api.endpoint(), {}, "s\n");
    EXPECT_EQ(result.err, "  >> q\n  OK respuesta insertada\n");
    EXPECT_EQ(read_file(file), "#> VELK: q\nls\n");

    const auto list = run_process({"getfacl", "-c", "-p", file.string()});
    EXPECT_EQ(list.out, "user::rw-\nuser:1234:rw-\ngroup::r--\nmask::rw-\nother::---\n\n");
    const auto origin =
        run_process({"getfattr", "--only-values", "-n", "user.origin", file.string()});
    EXPECT_EQ(origin.out, "x");
}

// A file mounted on its own, as /etc/hosts is in a container, cannot be renamed over.
TEST(CliCarefulWrites, AFileMountedOnItsOwnIsWrittenInPlace) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a bind mount needs root";
    }
    const TempDir dir;
    const fs::path source = dir.write("real-hosts", "# VELK: q\n127.0.0.1 localhost\n");
    const fs::path hosts = dir.write("etc/hosts", "placeholder\n");
    const Mount bound(source.c_str(), hosts, nullptr, MS_BIND, "");
    if (!bound.mounted()) {
        GTEST_SKIP() << "bind mounts are not allowed here";
    }
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    const auto result =
        run_velk({"edit", hosts.string(), "--editor", "true"}, api.endpoint(), {}, "s\n");
    EXPECT_EQ(result.err, "  >> q\n  OK respuesta insertada\n");
    EXPECT_EQ(read_file(source), "#> VELK: q\nls\n127.0.0.1 localhost\n");
    EXPECT_TRUE(leftovers_in(hosts.parent_path()).empty());
}

}  // namespace
}  // namespace velk::test
