#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "cli/markers/edit_cache.hpp"

namespace velk::cli {
namespace {

namespace fs = std::filesystem;

TEST(CliEditCache, ParsesLinesWithATabAndKeepsTheLastEntry) {
    EXPECT_EQ(parse_edit_cache("a.py\t3126\nbad line\nb.sh\t10f3"),
              (EditCache{{"a.py", "3126"}, {"b.sh", "10f3"}}));
    EXPECT_EQ(parse_edit_cache("a.py\t1\r\na.py\t2\n"), (EditCache{{"a.py", "2"}}));
    EXPECT_EQ(parse_edit_cache("x.txt\t\ny\ta\tb"), (EditCache{{"x.txt", ""}, {"y", "a\tb"}}));
}

TEST(CliEditCache, ChecksumIsLengthThenWrappingByteSumInHex) {
    EXPECT_EQ(text_checksum(""), "00");
    EXPECT_EQ(text_checksum("abc"), "3126");
    std::string sixteen(16, static_cast<char>(62));
    sixteen[0] = static_cast<char>(62 + 8);  // 16 bytes summing to 1000
    EXPECT_EQ(text_checksum(sixteen), "103e8");
    EXPECT_EQ(text_checksum("\xff"), "1ff");
}

TEST(CliEditCache, StoresBesideTheFileUnderItsName) {
    const fs::path dir =
        fs::temp_directory_path() / ("velk-cache-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir / "docs");
    const fs::path notes = dir / "docs" / "notes.md";
    std::ofstream(notes) << "abc";
    std::ofstream(dir / "docs" / "bin.dat") << "\xff\xfe";

    EXPECT_EQ(edit_cache_path("notes.md"), ".velk.cache");
    EXPECT_EQ(file_checksum(notes), "3126");
    EXPECT_EQ(file_checksum(dir / "docs" / "bin.dat"), "");
    EXPECT_EQ(file_checksum(dir / "missing"), "");
    EXPECT_FALSE(cached_checksum(notes));
    store_edit_cache(notes, "3126");
    store_edit_cache(dir / "docs" / "other.py", "00");
    store_edit_cache(notes, "4187");
    EXPECT_EQ(cached_checksum(notes), "4187");
    EXPECT_EQ(load_edit_cache(notes), (EditCache{{"notes.md", "4187"}, {"other.py", "00"}}));
    {
        // Closed before the folder goes: an open file cannot be removed on every system.
        std::ifstream in(dir / "docs" / ".velk.cache");
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "notes.md\t4187\nother.py\t00");
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace velk::cli
