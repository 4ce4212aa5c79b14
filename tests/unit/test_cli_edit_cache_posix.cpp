#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/markers/edit_cache.hpp"
#include "support/temp_dir.hpp"

namespace velk::cli {
namespace {

namespace fs = std::filesystem;

// What edit looks at first can change before the cache is read or written: the reads and
// writes themselves refuse a link or a FIFO, and never wait on one.
TEST(CliEditCachePosix, ReadsAndWritesGoNowhereButARegularFile) {
    const test::TempDir dir;
    const fs::path file = dir.path() / "notes.txt";
    const fs::path cache = edit_cache_path(file);
    const fs::path target = dir.write("target", "notes.txt\t36e9a");

    fs::create_symlink(target, cache);
    EXPECT_FALSE(edit_cache_usable(file));
    EXPECT_EQ(cached_checksum(file), std::nullopt);
    store_edit_cache(file, "00");
    EXPECT_TRUE(fs::is_symlink(cache));
    EXPECT_EQ(test::read_file(target), "notes.txt\t36e9a");

    fs::remove(cache);
    ASSERT_EQ(mkfifo(cache.c_str(), 0600), 0);
    EXPECT_FALSE(edit_cache_usable(file));
    EXPECT_EQ(cached_checksum(file), std::nullopt);
    store_edit_cache(file, "00");
    EXPECT_TRUE(fs::is_fifo(cache));

    fs::remove(cache);
    EXPECT_TRUE(edit_cache_usable(file));
    store_edit_cache(file, "00");
    EXPECT_TRUE(edit_cache_usable(file));
    EXPECT_EQ(cached_checksum(file), "00");
}

}  // namespace
}  // namespace velk::cli
