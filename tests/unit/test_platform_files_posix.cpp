/*
 * Tests the POSIX calls that replace, append to and copy files, and create_private_dirs, each test
 * in a TempDir of its own. The cases check that content changes whole, that a symbolic link stays
 * a link while its target changes, that the mode is kept or forced to 0600 by the last argument,
 * and that a failed call leaves the old bytes and reports the system's error text.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/file_replace.hpp"
#include "platform/folders.hpp"
#include "support/temp_dir.hpp"

namespace velk::platform {
namespace {

namespace fs = std::filesystem;

class PlatformFiles : public ::testing::Test {
protected:
    static std::string read(const std::filesystem::path& path) { return test::read_file(path); }
    static unsigned mode_of(const fs::path& path) {
        struct stat info {};
        stat(path.c_str(), &info);
        return info.st_mode & 0777;
    }

    // m_temp is declared before m_dir, so the folder exists when m_dir is initialized from it;
    // member order sets the order of initialization.
    const test::TempDir m_temp;
    const fs::path m_dir = m_temp.path();
};

TEST_F(PlatformFiles, ReplacesTheWholeContentAndLeavesNoTemporaryFile) {
    const fs::path file = m_dir / "config.toml";
    std::ofstream(file) << "a much longer old content\n";
    ASSERT_TRUE(write_file_atomically(file, "new\n", true));
    EXPECT_EQ(read(file), "new\n");
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(PlatformFiles, AFileKeptAsALinkStaysALink) {
    const fs::path target = m_dir / "dotfiles" / "config.toml";
    fs::create_directories(target.parent_path());
    std::ofstream(target) << "old\n";
    const fs::path link = m_dir / "config.toml";
    fs::create_symlink(target, link);

    ASSERT_TRUE(write_file_atomically(link, "new\n", true));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(target), "new\n");
}

TEST_F(PlatformFiles, AReplacedFileKeepsItsPermissionBitsUnlessItHoldsSecrets) {
    const fs::path script = m_dir / "deploy.sh";
    std::ofstream(script) << "old\n";
    ASSERT_EQ(chmod(script.c_str(), 0750), 0);
    // With false the file keeps its 0750; the next call, with true, drops it to 0600.
    ASSERT_TRUE(write_file_atomically(script, "new\n", false));
    EXPECT_EQ(read(script), "new\n");
    EXPECT_EQ(mode_of(script), 0750u);

    ASSERT_TRUE(write_file_atomically(script, "secret\n", true));
    EXPECT_EQ(mode_of(script), 0600u);
}

TEST_F(PlatformFiles, AWriteProtectedFileIsNotReplaced) {
    // The superuser can write a read-only file, so the refusal cannot be shown.
    if (geteuid() == 0) {
        GTEST_SKIP() << "write protection does not bind the superuser";
    }
    const fs::path file = m_dir / "kept.txt";
    std::ofstream(file) << "old\n";
    fs::permissions(file, fs::perms::owner_read);
    const auto written = write_file_atomically(file, "new\n", false);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Permission denied");
    EXPECT_EQ(read(file), "old\n");
}

TEST_F(PlatformFiles, RefusesAFolderAndCreatesPrivateFolders) {
    EXPECT_FALSE(write_file_atomically(m_dir, "x", true));
    const fs::path nested = m_dir / "a" / "b";
    ASSERT_TRUE(create_private_dirs(nested));
    EXPECT_EQ(mode_of(m_dir / "a"), 0700u);
    EXPECT_EQ(mode_of(nested), 0700u);
}

TEST_F(PlatformFiles, AppendKeepsEveryOldByteTheModeAndTheLink) {
    const fs::path target = m_dir / "dotfiles" / "bashrc";
    fs::create_directories(target.parent_path());
    // The bytes hold a non-ASCII byte, an embedded NUL, CRLF and no final line feed. sizeof(raw) -
    // 1 drops only the terminating NUL, where building the string from the pointer alone would
    // stop at the embedded one.
    const char raw[] = "caf\xe9\0 latin-1\r\nno final line feed";
    const std::string old_bytes(raw, sizeof(raw) - 1);
    std::ofstream(target, std::ios::binary) << old_bytes;
    fs::permissions(target, fs::perms(0640));
    const fs::path link = m_dir / ".bashrc";
    fs::create_symlink(target, link);

    ASSERT_TRUE(append_file_atomically(link, "\nsnippet\n"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(target), old_bytes + "\nsnippet\n");
    EXPECT_EQ(mode_of(target), 0640u);
    // The target's folder holds only the target afterwards, so no temporary file stays there.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()),
              1);

    // A missing file is created; a missing folder is not.
    ASSERT_TRUE(append_file_atomically(m_dir / "new", "x"));
    EXPECT_EQ(read(m_dir / "new"), "x");
    // The missing folder is not created, and the error gives the system's text for the cause.
    const auto no_folder = append_file_atomically(m_dir / "absent" / "velk.fish", "x");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error(), "No such file or directory");
    EXPECT_FALSE(fs::exists(m_dir / "absent"));
}

TEST_F(PlatformFiles, CopyReplacesTheTargetWithContentAndMode) {
    const fs::path from = m_dir / "zshrc";
    std::ofstream(from, std::ios::binary) << "private\n";
    fs::permissions(from, fs::perms(0600));
    const fs::path to = m_dir / "zshrc.velk.bak";
    std::ofstream(to) << "an older and longer backup\n";
    fs::permissions(to, fs::perms(0644));

    ASSERT_TRUE(copy_file_atomically(from, to));
    EXPECT_EQ(read(to), "private\n");
    // The target takes the source's 0600 rather than keeping its own 0644.
    EXPECT_EQ(mode_of(to), 0600u);
    // Copying from a missing file fails and leaves the earlier content in place.
    EXPECT_FALSE(copy_file_atomically(m_dir / "missing", to));
    EXPECT_EQ(read(to), "private\n");
}

}  // namespace
}  // namespace velk::platform
