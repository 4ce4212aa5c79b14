/*
 * Tests write_file_atomically and create_private_dirs in a fresh folder per test. SetUp makes a
 * randomly named folder under the system temp folder, and TearDown removes it with everything in
 * it, so each test sees only the files it made.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/platform.hpp"

namespace velk::platform {
namespace {

namespace fs = std::filesystem;

class PlatformFiles : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir =
            fs::temp_directory_path() / ("velk-platform-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static unsigned mode_of(const fs::path& path) {
        struct stat info {};
        stat(path.c_str(), &info);
        // Keeps only the permission bits; for example, a regular file with mode 0100600 gives
        // 0600.
        return info.st_mode & 0777;
    }

    fs::path m_dir;
};

TEST_F(PlatformFiles, ReplacesTheWholeContentAndLeavesNoTemporaryFile) {
    const fs::path file = m_dir / "config.toml";
    std::ofstream(file) << "a much longer old content\n";
    ASSERT_TRUE(write_file_atomically(file, "new\n", true));
    EXPECT_EQ(read(file), "new\n");
    // With the third argument true, the replaced file ends as 0600, owner only.
    EXPECT_EQ(mode_of(file), 0600u);
    // A single entry in the folder means no temporary file was left beside the result.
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

TEST_F(PlatformFiles, RefusesAFolderAndCreatesPrivateFolders) {
    // A folder is refused as a target, while both created levels of the nested path come out 0700.
    EXPECT_FALSE(write_file_atomically(m_dir, "x", true));
    const fs::path nested = m_dir / "a" / "b";
    ASSERT_TRUE(create_private_dirs(nested));
    EXPECT_EQ(mode_of(m_dir / "a"), 0700u);
    EXPECT_EQ(mode_of(nested), 0700u);
}

}  // namespace
}  // namespace velk::platform
