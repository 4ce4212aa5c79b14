#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/files.hpp"
#include "platform/win32/renamed_file.hpp"
#include "platform/win32/system.hpp"
#include "support/temp_dir.hpp"

namespace velk::platform {
namespace {

namespace fs = std::filesystem;

// A file the system moved aside is found under its new name by what it is, not by its name;
// one that is gone is not found.
TEST(PlatformRenamedFileWin32, AFileMovedAsideIsFoundByItsIdentity) {
    const test::TempDir temp;
    const fs::path file = temp.write("notes.txt", "old\n");
    temp.write("other.txt", "other\n");
    const std::optional<FileStamp> stamp = file_stamp(file);
    ASSERT_TRUE(stamp);
    const fs::path aside = temp.path() / "~RF1a2b.TMP";
    fs::rename(file, aside);
    EXPECT_EQ(win32::entry_of(temp.path(), *stamp), aside);

    fs::remove(aside);
    EXPECT_FALSE(win32::entry_of(temp.path(), *stamp));
}

// The state ReplaceFileW leaves with ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: the old file aside
// under a name of its own, the new one under its temporary name, nothing at the file's name.
class PlatformUnmovedReplacementWin32 : public ::testing::Test {
protected:
    PlatformUnmovedReplacementWin32() {
        std::ofstream(m_file, std::ios::binary) << "old\n";
        m_old = file_stamp(m_file);
        fs::rename(m_file, m_aside);
        std::ofstream(m_temporary, std::ios::binary) << "new\n";
    }

    win32::SettledReplacement settle(bool moves, const std::optional<FileStamp>& old) {
        return win32::settle_unmoved_replacement(m_temporary, m_file, old, [&] {
            if (moves) {
                return MoveFileExW(m_temporary.c_str(), m_file.c_str(), 0) != 0;
            }
            SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        });
    }

    const test::TempDir m_temp;
    const fs::path m_file = m_temp.path() / "notes.txt";
    const fs::path m_aside = m_temp.path() / "~RF1a2b.TMP";
    const fs::path m_temporary = m_temp.path() / ".notes.txt.tmp";
    std::optional<FileStamp> m_old;
};

TEST_F(PlatformUnmovedReplacementWin32, TheNewFileTakesTheNameWhereItCanAndTheOldOneGoes) {
    EXPECT_EQ(settle(true, m_old).outcome, win32::SettledReplacement::Replaced);
    EXPECT_EQ(test::read_file(m_file), "new\n");
    EXPECT_FALSE(fs::exists(m_aside));
    EXPECT_FALSE(fs::exists(m_temporary));
}

TEST_F(PlatformUnmovedReplacementWin32, ElseTheOldFileGetsItsNameBack) {
    EXPECT_EQ(settle(false, m_old).outcome, win32::SettledReplacement::Restored);
    EXPECT_EQ(test::read_file(m_file), "old\n");
    EXPECT_EQ(test::read_file(m_temporary), "new\n");
}

TEST_F(PlatformUnmovedReplacementWin32, ElseBothAreKeptAndTheTextSaysWhere) {
    // Held with no leave to be renamed, the old file cannot get its name back.
    const win32::Handle held(CreateFileW(m_aside.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
    const win32::SettledReplacement kept = settle(false, m_old);
    ASSERT_EQ(kept.outcome, win32::SettledReplacement::BothKept);
    EXPECT_NE(kept.text.find("its old content is in '" + m_aside.string() +
                             "' and the new content in '" + m_temporary.string() + "'"),
              std::string::npos)
        << kept.text;
    EXPECT_EQ(test::read_file(m_aside), "old\n");
    EXPECT_EQ(test::read_file(m_temporary), "new\n");

    // Where the old file cannot be found, the text says where the system put it.
    const win32::SettledReplacement unknown = settle(false, std::nullopt);
    ASSERT_EQ(unknown.outcome, win32::SettledReplacement::BothKept);
    EXPECT_NE(unknown.text.find("its old content is in a file the system named in '" +
                                m_temp.path().string() + "'"),
              std::string::npos)
        << unknown.text;
}

}  // namespace
}  // namespace velk::platform
