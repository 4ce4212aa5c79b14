#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_replace.hpp"
#include "platform/files.hpp"
#include "support/temp_dir.hpp"

namespace velk::platform {
namespace {

namespace fs = std::filesystem;

// Files that a new file would not stand in for, and names at the system's limit: each ends with
// the new content and nothing left beside it.
TEST(PlatformReplace, HardLinksShareTheNewContentAndLongNamesFit) {
    const test::TempDir temp;
    const fs::path dir = temp.path();
    std::ofstream(dir / "a.conf", std::ios::binary) << "old\n";
    fs::create_hard_link(dir / "a.conf", dir / "b.conf");
    const std::string long_name(250, 'n');
    std::ofstream(dir / long_name, std::ios::binary) << "old\n";

    for (const fs::path& file : {dir / "a.conf", dir / long_name, dir / (long_name + "2")}) {
        SCOPED_TRACE(file.filename().string().substr(0, 8));
        const auto written = write_file_atomically(file, "new\n", false);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(test::read_file(file), "new\n");
    }
    EXPECT_EQ(test::read_file(dir / "b.conf"), "new\n");
    EXPECT_EQ(file_stamp(dir / "a.conf")->file_id, file_stamp(dir / "b.conf")->file_id);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4);
}

// The hook's calls as a replacement makes them, and what the folder held at the last check.
struct Guarded {
    explicit Guarded(fs::path in) : folder(std::move(in)) {}

    fs::path folder;
    bool unchanged = true;
    int checks = 0;
    std::vector<std::string> contents_at_check;
    std::optional<FileStamp> landed;

    ReplaceOptions options() {
        ReplaceOptions options;
        options.still_unchanged = [this] {
            ++checks;
            for (const auto& entry : fs::directory_iterator(folder)) {
                contents_at_check.push_back(test::read_file(entry.path()));
            }
            return unchanged;
        };
        options.landing = [this](const FileStamp& stamp) { landed = stamp; };
        return options;
    }
};

TEST(PlatformReplace, TheLastCheckDecidesAndTheLandingStampIsTheFilesStamp) {
    const test::TempDir temp;
    const fs::path dir = temp.path();
    const fs::path single = dir / "single.py";
    const fs::path linked = dir / "linked.py";
    std::ofstream(single, std::ios::binary) << "old\n";
    std::ofstream(linked, std::ios::binary) << "old\n";
    fs::create_hard_link(linked, dir / "other-name.py");

    for (const fs::path& file : {single, linked}) {
        SCOPED_TRACE(file.filename().string());
        Guarded refused(dir);
        refused.unchanged = false;
        const auto kept = replace_file_content(file, "new\n", refused.options());
        ASSERT_FALSE(kept);
        EXPECT_TRUE(kept.error().changed_meanwhile);
        EXPECT_EQ(refused.checks, 1);
        EXPECT_FALSE(refused.landed);
        EXPECT_EQ(test::read_file(file), "old\n");

        Guarded allowed(dir);
        const auto written = replace_file_content(file, "new\n", allowed.options());
        ASSERT_TRUE(written);
        EXPECT_EQ(allowed.checks, 1);
        // The check comes last: after the new content is complete beside the file (a fourth
        // entry), or, for a write in place, while the file still holds every old byte and a copy
        // of them is kept (only the file replaced before holds the new content).
        const auto news =
            std::count(allowed.contents_at_check.begin(), allowed.contents_at_check.end(), "new\n");
        EXPECT_EQ(news, 1);
        EXPECT_EQ(allowed.contents_at_check.size(), 4u);
        EXPECT_EQ(test::read_file(file), "new\n");
        EXPECT_EQ(allowed.landed, *written);
        EXPECT_EQ(file_stamp(file), *written);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

// A folder where a regular file is required is refused, for the write and for the read alike.
TEST(PlatformReplace, AFolderIsNoRegularFile) {
    const test::TempDir temp;
    const fs::path folder = temp.path() / "config.toml";
    fs::create_directories(folder);
    ReplaceOptions options;
    options.regular_only = true;
    const auto written = replace_file_content(folder, "new\n", options);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().refused);
    EXPECT_TRUE(fs::is_directory(folder));
    const auto read = read_regular_file(folder, false);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find("is not a regular file"), std::string::npos) << read.error();

    std::ofstream(temp.path() / "file", std::ios::binary) << "bytes\n";
    EXPECT_EQ(read_regular_file(temp.path() / "file", false).value_or(""), "bytes\n");
}

}  // namespace
}  // namespace velk::platform
