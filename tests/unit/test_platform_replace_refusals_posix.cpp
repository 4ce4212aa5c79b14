#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "other_user_posix.hpp"
#include "platform/file_replace.hpp"
#include "platform/files.hpp"
#include "support/temp_dir.hpp"

namespace velk::platform {
namespace {

namespace fs = std::filesystem;

using test::k_nobody;
using test::run_unprivileged;

struct RefusalCase {
    const char* name;
    ReplaceOptions options;
    // Prepares the case in `dir` and returns the path to write.
    std::function<fs::path(const fs::path& dir)> arrange;
    // What the refusal must have left as it was.
    std::function<void(const fs::path& dir)> check;
    // The entry of `dir` the refusal names, where not the path written.
    const char* named = nullptr;
};

ReplaceOptions regular_only() {
    ReplaceOptions options;
    options.regular_only = true;
    return options;
}

ReplaceOptions no_links() {
    ReplaceOptions options;
    options.refuse_links = true;
    return options;
}

// Every case would hang on the pipe, or write where it must not, if the refusal came late.
TEST(PlatformReplaceRefusals, WhatTheOptionsForbidIsRefusedAndNothingIsWritten) {
    const std::vector<RefusalCase> cases = {
        {"a pipe with no reader where a regular file is required", regular_only(),
         [](const fs::path& dir) {
             ::mkfifo((dir / ".velk.cache").c_str(), 0600);
             return dir / ".velk.cache";
         },
         [](const fs::path& dir) { EXPECT_TRUE(fs::is_fifo(dir / ".velk.cache")); }},
        {"a link to a pipe", regular_only(),
         [](const fs::path& dir) {
             ::mkfifo((dir / "fifo").c_str(), 0600);
             fs::create_symlink("fifo", dir / "config.toml");
             return dir / "config.toml";
         },
         [](const fs::path& dir) { EXPECT_TRUE(fs::is_fifo(dir / "fifo")); }, "fifo"},
        {"a folder", regular_only(),
         [](const fs::path& dir) {
             fs::create_directories(dir / "config.toml");
             return dir / "config.toml";
         },
         [](const fs::path& dir) { EXPECT_TRUE(fs::is_directory(dir / "config.toml")); }},
        {"a device", regular_only(), [](const fs::path&) { return fs::path("/dev/null"); },
         [](const fs::path&) {}},
        {"a link to a file where no link is allowed", no_links(),
         [](const fs::path& dir) {
             std::ofstream(dir / "bashrc") << "victim\n";
             fs::create_symlink(dir / "bashrc", dir / ".velk.cache");
             return dir / ".velk.cache";
         },
         [](const fs::path& dir) {
             EXPECT_EQ(test::read_file(dir / "bashrc"), "victim\n");
             EXPECT_TRUE(fs::is_symlink(dir / ".velk.cache"));
         }},
        {"a dangling link where no link is allowed", no_links(),
         [](const fs::path& dir) {
             fs::create_symlink(dir / "made", dir / ".velk.cache");
             return dir / ".velk.cache";
         },
         [](const fs::path& dir) { EXPECT_FALSE(fs::exists(dir / "made")); }},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir temp;
        const fs::path path = c.arrange(temp.path());
        const auto written = replace_file_content(path, "new\n", c.options);
        ASSERT_FALSE(written);
        EXPECT_TRUE(written.error().refused);
        EXPECT_FALSE(written.error().changed_meanwhile);
        const fs::path named = c.named != nullptr ? temp.path() / c.named : path;
        EXPECT_NE(written.error().text.find("'" + named.string() + "'"), std::string::npos)
            << written.error().text;
        c.check(temp.path());
    }

    // What the options allow is written as before: a regular file, and a link followed.
    const test::TempDir temp;
    fs::create_symlink("real.toml", temp.path() / "config.toml");
    ASSERT_TRUE(replace_file_content(temp.path() / "config.toml", "a\n", regular_only()));
    ASSERT_TRUE(replace_file_content(temp.path() / "cache", "b\n", no_links()));
    ASSERT_TRUE(replace_file_content(temp.path() / "cache", "c\n", no_links()));
    EXPECT_EQ(test::read_file(temp.path() / "real.toml"), "a\n");
    EXPECT_EQ(test::read_file(temp.path() / "cache"), "c\n");
}

TEST(PlatformReplaceRefusals, ReadsOnlyRegularFilesAndNeverWaitsOnAPipe) {
    const test::TempDir temp;
    const fs::path dir = temp.path();
    std::ofstream(dir / "file") << "bytes\n";
    fs::create_symlink("file", dir / "link");
    ::mkfifo((dir / "fifo").c_str(), 0600);
    fs::create_directories(dir / "folder");

    EXPECT_EQ(read_regular_file(dir / "file", false).value_or(""), "bytes\n");
    EXPECT_EQ(read_regular_file(dir / "link", true).value_or(""), "bytes\n");
    const auto link = read_regular_file(dir / "link", false);
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error(),
              "'" + (dir / "link").string() + "' is a symbolic link, not a regular file");
    for (const char* name : {"fifo", "folder"}) {
        const auto read = read_regular_file(dir / name, true);
        ASSERT_FALSE(read) << name;
        EXPECT_EQ(read.error(), "'" + (dir / name).string() + "' is not a regular file");
    }
    const auto missing = read_regular_file(dir / "missing", false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
}

// Another user's links and files in a shared folder, as /tmp is: followed or written only when
// the user or the folder's owner made them, whatever the kernel is set to.
TEST(PlatformReplaceRefusals, LinksAndFilesAnotherUserLeftInASharedFolderAreRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs files of another user: run as root";
    }
    const test::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755));
    const fs::path victim = temp.path() / "bashrc";
    std::ofstream(victim) << "victim\n";
    const fs::path shared = temp.path() / "tmp";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms(01777));
    ASSERT_TRUE(run_unprivileged([&] {
        std::error_code error;
        fs::create_symlink(victim, shared / "notes.txt", error);
        fs::create_symlink(temp.path() / "made", shared / "report.txt", error);
        std::ofstream(shared / "planted.txt") << "theirs\n";
        return !error && ::chmod((shared / "planted.txt").c_str(), 0666) == 0;
    }));

    for (const char* name : {"notes.txt", "report.txt", "planted.txt"}) {
        SCOPED_TRACE(name);
        const auto written = replace_file_content(shared / name, "new\n", {});
        ASSERT_FALSE(written);
        EXPECT_TRUE(written.error().refused);
        EXPECT_NE(written.error().text.find("'" + (shared / name).string() + "'"),
                  std::string::npos)
            << written.error().text;
    }
    EXPECT_EQ(test::read_file(victim), "victim\n");
    EXPECT_FALSE(fs::exists(temp.path() / "made"));
    EXPECT_EQ(test::read_file(shared / "planted.txt"), "theirs\n");

    // The user's own link there is followed; in a folder the other user owns, so are theirs.
    fs::create_symlink(victim, shared / "mine.txt");
    EXPECT_TRUE(write_file_atomically(shared / "mine.txt", "mine\n", false));
    EXPECT_EQ(test::read_file(victim), "mine\n");
    ASSERT_EQ(::chown(shared.c_str(), k_nobody, k_nobody), 0);
    EXPECT_TRUE(write_file_atomically(shared / "notes.txt", "theirs too\n", false));
    EXPECT_EQ(test::read_file(victim), "theirs too\n");
}

}  // namespace
}  // namespace velk::platform
