#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "other_user_posix.hpp"
#include "platform/error_text.hpp"
#include "platform/file_replace.hpp"
#include "support/leftover_names.hpp"
#include "support/temp_dir.hpp"

namespace velk::platform {
namespace {

namespace fs = std::filesystem;

using test::k_nobody;
using test::run_unprivileged;

struct stat facts_of(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info;
}

// A process id that no process has any more.
pid_t finished_process() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Reads what is waiting in a pipe, without blocking on an empty one.
std::string drain(int fd) {
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    std::array<char, 256> chunk{};
    std::string bytes;
    for (ssize_t got = 0; (got = ::read(fd, chunk.data(), chunk.size())) > 0;) {
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

class PlatformReplacePosix : public ::testing::Test {
protected:
    PlatformReplacePosix() {
        // An unprivileged child must reach the files below.
        fs::permissions(m_dir, fs::perms(0755));
    }

    const test::TempDir m_temp;
    const fs::path m_dir = m_temp.path();
};

// What each way of reaching a file must end in: the content where the path leads, and the
// file (or the link) that was there still there.
struct ReplaceCase {
    const char* name;
    // Prepares the case and returns the path to write; `check` then looks at the result.
    std::function<fs::path(const fs::path& dir)> arrange;
    std::function<void(const fs::path& dir, const fs::path& written)> check;
};

TEST_F(PlatformReplacePosix, LinksEndWithTheNewContentWhereTheyLead) {
    const std::vector<ReplaceCase> cases = {
        {"a dangling link gets the file it names and stays a link",
         [](const fs::path& dir) {
             fs::create_directories(dir / "dotfiles");
             fs::create_symlink("dotfiles/velk.toml", dir / "velk.toml");
             return dir / "velk.toml";
         },
         [](const fs::path& dir, const fs::path& written) {
             EXPECT_TRUE(fs::is_symlink(written));
             EXPECT_EQ(test::read_file(dir / "dotfiles" / "velk.toml"), "new\n");
         }},
        {"an open file reached through the process's fd links is written where it is",
         [](const fs::path& dir) {
             std::ofstream(dir / "out.txt") << "a longer old content\n";
             const int fd = ::open((dir / "out.txt").c_str(), O_RDONLY | O_CLOEXEC);
             return fs::path("/dev/fd") / std::to_string(fd);
         },
         [](const fs::path& dir, const fs::path& written) {
             EXPECT_EQ(test::read_file(dir / "out.txt"), "new\n");
             EXPECT_EQ(facts_of(written).st_ino, facts_of(dir / "out.txt").st_ino);
             ::close(std::stoi(written.filename().string()));
         }},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir temp;
        const fs::path path = c.arrange(temp.path());
        const auto written = write_file_atomically(path, "new\n", false);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(test::read_file(path), "new\n");
        c.check(temp.path(), path);
        for (const auto& entry : fs::directory_iterator(temp.path())) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
                << entry.path();
        }
    }
}

TEST_F(PlatformReplacePosix, PipesAndStandardOutputAreWrittenNotReplaced) {
    std::array<int, 2> pipe_ends{};
    ASSERT_EQ(::pipe(pipe_ends.data()), 0);
    // What a shell hands over for >(cmd): a pipe's end named by the process's fd links.
    ASSERT_TRUE(write_file_atomically("/dev/fd/" + std::to_string(pipe_ends[1]), "piped\n", true));
    EXPECT_EQ(drain(pipe_ends[0]), "piped\n");

    // `-o /dev/stdout` with the output piped on.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe_ends[1], STDOUT_FILENO);
        ::_exit(write_file_atomically("/dev/stdout", "to stdout\n", false) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(drain(pipe_ends[0]), "to stdout\n");
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);

    const fs::path fifo = m_dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_TRUE(write_file_atomically(fifo, "fifo\n", false));
    EXPECT_EQ(drain(reader), "fifo\n");
    EXPECT_TRUE(fs::is_fifo(fifo));
    ::close(reader);
}

TEST_F(PlatformReplacePosix, AWritableFileInAFolderClosedToNewFilesIsWrittenInPlace) {
    const fs::path folder = m_dir / "closed";
    fs::create_directories(folder);
    const fs::path file = folder / "notes.sh";
    std::ofstream(file) << "old\n";
    ASSERT_EQ(::chown(file.c_str(), ::geteuid() == 0 ? k_nobody : ::geteuid(), -1), 0);
    fs::permissions(file, fs::perms(0640));
    fs::permissions(folder, fs::perms(0555));
    const auto before = facts_of(file);
    // The copy of the old content goes to the cache folder, as the file's own folder is closed.
    const fs::path cache = m_dir / "cache";
    fs::create_directories(cache);
    fs::permissions(cache, fs::perms(0777));
    const auto write_as_child = [&](const char* content, bool owner_only) {
        return run_unprivileged([&] {
            ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
            return bool(write_file_atomically(file, content, owner_only));
        });
    };

    EXPECT_TRUE(write_as_child("new\n", false));
    EXPECT_EQ(test::read_file(file), "new\n");
    EXPECT_EQ(facts_of(file).st_ino, before.st_ino);
    EXPECT_EQ(facts_of(file).st_mode & 0777, 0640u);
    // A secret written there ends owner-only as well.
    EXPECT_TRUE(write_as_child("key\n", true));
    EXPECT_EQ(test::read_file(file), "key\n");
    EXPECT_EQ(facts_of(file).st_mode & 0777, 0600u);
    fs::permissions(folder, fs::perms(0755));
}

TEST_F(PlatformReplacePosix, AFileWhoseOwnerANewFileCouldNotKeepIsWrittenInPlace) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs a file of another user that this user may write: run as root";
    }
    const fs::path folder = m_dir / "shared";
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), k_nobody, k_nobody), 0);
    const fs::path file = folder / "team.toml";
    std::ofstream(file) << "old\n";
    fs::permissions(file, fs::perms(0666));

    EXPECT_TRUE(
        run_unprivileged([&] { return bool(write_file_atomically(file, "new\n", false)); }));
    EXPECT_EQ(test::read_file(file), "new\n");
    EXPECT_EQ(facts_of(file).st_uid, 0u);
    EXPECT_EQ(facts_of(file).st_gid, 0u);
}

TEST_F(PlatformReplacePosix, TheUsersAttributesGoWithTheNewFile) {
    const fs::path file = m_dir / "origin.txt";
    std::ofstream(file) << "old\n";
    if (::setxattr(file.c_str(), "user.origin", "x", 1, 0) != 0) {
        GTEST_SKIP() << "no user attributes on this file system: " << error_text(errno);
    }
    const auto before = facts_of(file);
    ASSERT_TRUE(write_file_atomically(file, "new\n", false));
    EXPECT_NE(facts_of(file).st_ino, before.st_ino);
    std::array<char, 8> value{};
    EXPECT_EQ(::getxattr(file.c_str(), "user.origin", value.data(), value.size()), 1);
    EXPECT_EQ(value[0], 'x');
}

// Only names of exactly the form a writer gives, of a writer of this host that no longer runs,
// on a file of the user's own readable by the user alone, are taken for leftovers and removed.
// A user's file named like one (or like the names of earlier versions) is never touched.
TEST_F(PlatformReplacePosix, RemovesTheTemporaryFilesOfWritersThatNoLongerRun) {
    using detail::LeftoverKind;
    using detail::LeftoverPlace;
    const std::uint64_t gone = static_cast<std::uint64_t>(finished_process());
    const auto named = [&](const fs::path& file, std::uint64_t pid, const std::string& host) {
        return test::leftover_named(file, LeftoverKind::Temporary, LeftoverPlace::Beside, m_dir,
                                    pid, host);
    };
    const fs::path file = m_dir / "credentials.toml";
    std::ofstream(file) << "old\n";
    const std::string dead = named(file, gone, test::this_host());
    const std::string shared = named(file, gone, test::this_host()) + "x";
    const std::string running = named(file, 1, test::this_host());
    const std::string elsewhere = named(file, gone, "another-host");
    const std::string old_form = ".credentials.toml.tmp" + std::to_string(gone) + "-0a1b2c3d";
    const std::string readable = named(file, gone, test::this_host());
    for (const std::string& name : {dead, shared, running, elsewhere, old_form}) {
        std::ofstream(m_dir / name) << "token\n";
        fs::permissions(m_dir / name, fs::perms(0600));
    }
    ASSERT_TRUE(write_file_atomically(file, "new\n", true));
    EXPECT_FALSE(fs::exists(m_dir / dead));
    for (const std::string& kept : {shared, running, elsewhere, old_form}) {
        EXPECT_TRUE(fs::exists(m_dir / kept)) << kept;
    }
    // Readable by others, it is no file a writer made.
    std::ofstream(m_dir / readable) << "token\n";
    fs::permissions(m_dir / readable, fs::perms(0644));
    ASSERT_TRUE(write_file_atomically(file, "newer\n", true));
    EXPECT_TRUE(fs::exists(m_dir / readable));

    // Two long names that share their first 240 bytes have leftovers of their own.
    const std::string common(240, 'x');
    const fs::path first = m_dir / (common + "-first");
    const fs::path second = m_dir / (common + "-second");
    std::ofstream(first) << "old\n";
    std::ofstream(second) << "old\n";
    const std::string first_dead = named(first, gone, test::this_host());
    const std::string second_dead = named(second, gone, test::this_host());
    EXPECT_NE(first_dead, second_dead);
    EXPECT_LE(first_dead.size(), 255u);
    for (const std::string& name : {first_dead, second_dead}) {
        std::ofstream(m_dir / name) << "token\n";
        fs::permissions(m_dir / name, fs::perms(0600));
    }
    ASSERT_TRUE(write_file_atomically(first, "first\n", false));
    EXPECT_FALSE(fs::exists(m_dir / first_dead));
    EXPECT_TRUE(fs::exists(m_dir / second_dead));
}

}  // namespace
}  // namespace velk::platform
