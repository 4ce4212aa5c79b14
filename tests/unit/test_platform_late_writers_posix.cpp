#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <thread>

#include "other_user_posix.hpp"
#include "platform/file_replace.hpp"
#include "platform/writer_probe.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace velk::platform {
namespace {

namespace fs = std::filesystem;

// How /proc/locks names the file at `path`: MAJOR:MINOR:INODE, the device's numbers in
// hexadecimal.
std::string lock_name(const fs::path& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) {
        return {};
    }
    std::ostringstream name;
    name << std::hex << std::setfill('0') << std::setw(2) << major(facts.st_dev) << ':'
         << std::setw(2) << minor(facts.st_dev) << ':' << std::dec << facts.st_ino;
    return name.str();
}

// True once the kernel reports a lease on the file named `leased` being broken, that is, a
// writer waiting on it. Leases of other files are other programs' business.
bool a_writer_waits_on_a_lease(const std::string& leased) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, state, mode, pid, name;
        fields >> number >> kind >> state >> mode >> pid >> name;
        if (kind == "LEASE" && state == "BREAKING" && name == leased) {
            return true;
        }
    }
    return false;
}

// Another program gets to the file in the moment between the last look and the rename: it
// opens the old file to append (and, where the kernel leases files, waits for the lease), or
// it saves by renaming its own file over it. Either way the file ends as that program left it,
// the answer yields, and nothing is left beside the file.
TEST(PlatformLateWriters, AWriterThatComesAfterTheLastLookKeepsItsFile) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> come;
        std::string expected;
    };
    const Case cases[] = {
        {"append", [](const fs::path& file) { std::ofstream(file, std::ios::app) << "late\n"; },
         "old\nlate\n"},
        {"rename",
         [](const fs::path& file) {
             std::ofstream(file.string() + ".theirs", std::ios::binary) << "theirs\n";
             fs::rename(file.string() + ".theirs", file);
         },
         "theirs\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir temp;
        const fs::path file = temp.write("notes.sh", "old\n");
        std::thread writer;
        ReplaceOptions options;
        options.yield_to_writers = true;
        options.still_unchanged = [&] {
            // The file under the name now is the one a writer opening it comes to.
            const std::string leased = lock_name(file);
            writer = std::thread(c.come, file);
            EXPECT_TRUE(test::eventually([&] {
                return a_writer_waits_on_a_lease(leased) || test::read_file(file) != "old\n";
            }));
            return true;
        };
        const auto written = replace_file_content(file, "new\n", options);
        writer.join();
        ASSERT_FALSE(written);
        EXPECT_TRUE(written.error().changed_meanwhile);
        EXPECT_EQ(test::read_file(file), c.expected);
        EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
    }
}

// A program that holds the file open for writing at the last look keeps it as it is.
TEST(PlatformLateWriters, AFileHeldOpenForWritingIsLeftAlone) {
    const test::TempDir temp;
    const fs::path file = temp.write("held.sh", "old\n");
    std::ofstream held(file, std::ios::app);
    ReplaceOptions options;
    options.yield_to_writers = true;
    const auto written = replace_file_content(file, "new\n", options);
    if (written) {
        GTEST_SKIP() << "this file system grants no leases";
    }
    EXPECT_TRUE(written.error().changed_meanwhile);
    held << "more\n";
    held.close();
    EXPECT_EQ(test::read_file(file), "old\nmore\n");
}

// The kernel grants no lease on another user's file; its writers are looked for among the
// programs the user can see, which are the user's own. A writer of another user stays unknown.
TEST(PlatformLateWriters, TheWritersOfAnotherUsersFileAreTheOnesTheUserCanSee) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs a second user to own the file";
    }
    struct Case {
        const char* name;
        int own_open;      // how the user's own program holds the file, or -1
        bool other_holds;  // whether a program of the file's owner holds it open for writing
        bool seen;
    };
    const Case cases[] = {
        {"appending", O_WRONLY | O_APPEND, false, true},
        {"reading and writing", O_RDWR, false, true},
        {"reading", O_RDONLY, false, false},
        {"nobody", -1, false, false},
        {"the owner writing", -1, true, false},
    };
    const test::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755));
    const fs::path file = temp.write("shared.sh", "old\n");
    fs::permissions(file, fs::perms(0666));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int owners = c.other_holds ? ::open(file.c_str(), O_WRONLY | O_APPEND) : -1;
        const bool as_expected = test::run_unprivileged([&] {
            if (owners >= 0) {
                ::close(owners);
            }
            const int own = c.own_open >= 0 ? ::open(file.c_str(), c.own_open) : -1;
            return (c.own_open < 0 || own >= 0) && held_open_for_writing(file) == c.seen;
        });
        if (owners >= 0) {
            ::close(owners);
        }
        EXPECT_TRUE(as_expected);
    }
}

}  // namespace
}  // namespace velk::platform
