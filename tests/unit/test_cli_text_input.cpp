#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/commands/text_input.hpp"

namespace velk::cli {
namespace {

using Lines = std::vector<std::string>;

class CliTextInput : public ::testing::Test {
protected:
    void SetUp() override {
        m_path =
            std::filesystem::temp_directory_path() /
            ("velk-text-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".log");
    }
    void TearDown() override { std::filesystem::remove(m_path); }

    std::string write(const std::string& content) const {
        std::ofstream(m_path, std::ios::binary) << content;
        return m_path.string();
    }

    static std::string numbered(int first, int last) {
        std::string text;
        for (int i = first; i <= last; ++i) {
            text += "line " + std::to_string(i) + "\n";
        }
        return text;
    }

    std::filesystem::path m_path;
};

TEST_F(CliTextInput, LastLinesKeepFileOrder) {
    auto lines = read_last_lines(write(numbered(1, 120)), 50);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 50u);
    EXPECT_EQ(lines->front(), "line 71");
    EXPECT_EQ(lines->back(), "line 120");

    auto all = read_last_lines(write("a\r\nb\r\n\r\nc"), 50);
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, (Lines{"a", "b", "", "c"}));

    auto none = read_last_lines(write(numbered(1, 3)), 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST_F(CliTextInput, LinesAcrossChunkBoundaries) {
    // Lines longer than one read chunk, and a multi-byte letter split across two chunks.
    const std::string long_line(70 * 1024, 'x');
    std::string content = long_line + "\n";
    content += std::string(64 * 1024 - content.size() % (64 * 1024) - 1, 'y') + "ñ\nend\n";
    auto lines = read_last_lines(write(content), 3);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 3u);
    EXPECT_EQ((*lines)[0], long_line);
    EXPECT_EQ((*lines)[1].substr((*lines)[1].size() - 2), "ñ");
    EXPECT_EQ((*lines)[2], "end");
}

TEST_F(CliTextInput, InvalidUtf8AnywhereRefusesTheFile) {
    // The bad byte sits in a line that is not among the last ones kept.
    auto lines = read_last_lines(write("caf\xe9\n" + numbered(1, 10)), 2);
    ASSERT_FALSE(lines);
    EXPECT_EQ(lines.error(), k_not_utf8);
    EXPECT_FALSE(read_text_file(write(numbered(1, 3) + "\xff")));
    EXPECT_FALSE(read_last_lines(write(numbered(1, 3) + "\xff"), 2));  // in the unended last line
}

TEST_F(CliTextInput, MissingFileGivesTheSystemReason) {
    const auto missing = (m_path.parent_path() / "velk-no-such-file.log").string();
    auto last = read_last_lines(missing, 5);
    ASSERT_FALSE(last);
    EXPECT_NE(last.error().find("No such file"), std::string::npos);
    auto whole = read_text_file(missing);
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error(), last.error());
    auto folder = read_text_file(m_path.parent_path().string());
    EXPECT_FALSE(folder);
}

TEST_F(CliTextInput, WholeFileIsReadAsIs) {
    auto text = read_text_file(write("a\r\nb\n\n"));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "a\r\nb\n\n");
}

TEST_F(CliTextInput, FirstLinesStopAtTheLastWantedLine) {
    write(numbered(1, 10));
    std::FILE* stream = std::fopen(m_path.string().c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(read_first_lines(stream, 5),
              (Lines{"line 1", "line 2", "line 3", "line 4", "line 5"}));
    char rest[8] = {};
    ASSERT_NE(std::fgets(rest, sizeof rest, stream), nullptr);
    EXPECT_STREQ(rest, "line 6\n");  // nothing past the fifth line was consumed
    std::fclose(stream);
}

TEST_F(CliTextInput, FirstLinesDropBadLinesButCountThem) {
    write("ok\r\nbad \xff\nlast");
    std::FILE* stream = std::fopen(m_path.string().c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(read_first_lines(stream, 2), (Lines{"ok"}));
    EXPECT_EQ(read_first_lines(stream, 2), (Lines{"last"}));
    EXPECT_TRUE(read_first_lines(stream, 0).empty());
    std::fclose(stream);
}

TEST(CliTextInputCount, LinesByTheLineEndRule) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb\nc\n", 3}, {"a\nb\n\n", 3}, {"\n", 1}, {"a\n\nb", 3},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(count_lines(text), expected) << text;
    }
}

}  // namespace
}  // namespace velk::cli
