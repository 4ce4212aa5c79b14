#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/files.hpp"
#include "platform/win32/renamed_file.hpp"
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

}  // namespace
}  // namespace velk::platform
