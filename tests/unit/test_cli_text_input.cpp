/*
 * Checks the text-file readers. read_last_lines keeps the last N lines of a file, read_first_lines
 * reads from an open stream, read_text_file and read_text_file_up_to read a whole file, and
 * count_lines counts lines. Line readers return TakenLines: the kept lines joined by line feeds
 * with no final end, plus their count. Every reader refuses text that is not UTF-8 or longer than
 * its byte limit. The fixture rewrites one temporary file, named after the running test and
 * removed after it, before each read.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/commands/text_input.hpp"
#include "core/wire/body_limit.hpp"

namespace velk::cli {
namespace {

constexpr std::size_t k_limit = core::k_request_body_limit;

// The lines a reader took, as one list.
std::vector<std::string> lines_of(const TakenLines& taken) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < taken.count; ++i) {
        const std::size_t end = std::min(taken.text.find('\n', start), taken.text.size());
        lines.push_back(taken.text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

using Lines = std::vector<std::string>;

class CliTextInput : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name in the file name gives each test its own file.
        m_path =
            std::filesystem::temp_directory_path() /
            ("velk-text-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".log");
    }
    void TearDown() override { std::filesystem::remove(m_path); }

    // Truncates and rewrites the same file and returns its path, so a call can sit inside a reader
    // call. Binary mode keeps "\r\n" as written.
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
    // Of 120 lines the last 50 are 71 to 120, joined with no line feed after the last one.
    auto lines = read_last_lines(write(numbered(1, 120)), 50, k_limit);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->count, 50u);
    EXPECT_TRUE(lines->text.starts_with("line 71\nline 72\n"));
    EXPECT_TRUE(lines->text.ends_with("\nline 120"));

    auto all = read_last_lines(write("a\r\nb\r\n\r\nc\r"), 50, k_limit);
    ASSERT_TRUE(all);
    // As in split_lines, only a carriage return before a line feed is dropped.
    EXPECT_EQ(lines_of(*all), (Lines{"a", "b", "", "c\r"}));

    // A final line end does not start a new line, so "x\n\n\n" holds x and two empty lines.
    auto empty_lines = read_last_lines(write("x\n\n\n"), 2, k_limit);
    ASSERT_TRUE(empty_lines);
    EXPECT_EQ(lines_of(*empty_lines), (Lines{"", ""}));

    auto none = read_last_lines(write(numbered(1, 3)), 0, k_limit);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->count, 0u);
}

TEST_F(CliTextInput, LinesAcrossChunkBoundaries) {
    // Lines longer than one read chunk, and a multi-byte letter split across two chunks.
    const std::string long_line(70 * 1024, 'x');
    std::string content = long_line + "\n";
    // The first line is 71681 bytes with its end, and 71681 % 65536 = 6145, so 59390 y's follow.
    // That puts the two-byte letter at 131071-131072, across the 64 KiB boundary.
    content += std::string(64 * 1024 - content.size() % (64 * 1024) - 1, 'y') + "ñ\nend\n";
    auto taken = read_last_lines(write(content), 3, k_limit);
    ASSERT_TRUE(taken);
    const Lines lines = lines_of(*taken);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], long_line);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 2), "ñ");
    EXPECT_EQ(lines[2], "end");
}

TEST_F(CliTextInput, InvalidUtf8AnywhereRefusesTheFile) {
    // The bad byte sits in a line that is not among the last ones kept.
    auto lines = read_last_lines(write("caf\xe9\n" + numbered(1, 10)), 2, k_limit);
    ASSERT_FALSE(lines);
    EXPECT_EQ(lines.error(), k_not_utf8);
    EXPECT_FALSE(read_text_file(write(numbered(1, 3) + "\xff")));
    EXPECT_FALSE(read_text_file_up_to(write(numbered(1, 3) + "\xff"), k_limit));
    EXPECT_FALSE(read_last_lines(write(numbered(1, 3) + "\xff"), 2, k_limit));  // unended last line
    EXPECT_FALSE(read_last_lines(write(numbered(1, 3) + "\xe2\x82"), 2, k_limit));  // cut off
}

TEST_F(CliTextInput, MissingFileGivesTheSystemReason) {
    // The file name is one the tests do not create.
    const auto missing = (m_path.parent_path() / "velk-no-such-file.log").string();
    auto last = read_last_lines(missing, 5, k_limit);
    ASSERT_FALSE(last);
    EXPECT_NE(last.error().find("No such file"), std::string::npos);
    auto whole = read_text_file(missing);
    ASSERT_FALSE(whole);
    // Both readers give the same system-derived reason.
    EXPECT_EQ(whole.error(), last.error());
    auto folder = read_text_file(m_path.parent_path().string());
    EXPECT_FALSE(folder);
    EXPECT_FALSE(read_text_file_up_to(missing, k_limit));
}

TEST_F(CliTextInput, WholeFileIsReadAsIs) {
    auto text = read_text_file(write("a\r\nb\n\n"));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "a\r\nb\n\n");
    // A limit equal to the file's 6 bytes is allowed.
    auto bounded = read_text_file_up_to(m_path.string(), 6);
    ASSERT_TRUE(bounded);
    EXPECT_EQ(*bounded, *text);
}

TEST_F(CliTextInput, FirstLinesStopAtTheLastWantedLine) {
    write(numbered(1, 10));
    std::FILE* stream = std::fopen(m_path.string().c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    auto taken = read_first_lines(stream, 5, k_limit);
    ASSERT_TRUE(taken);
    EXPECT_EQ(lines_of(*taken), (Lines{"line 1", "line 2", "line 3", "line 4", "line 5"}));
    char rest[8] = {};
    ASSERT_NE(std::fgets(rest, sizeof rest, stream), nullptr);
    EXPECT_STREQ(rest, "line 6\n");  // nothing past the fifth line was consumed
    std::fclose(stream);
}

TEST_F(CliTextInput, FirstLinesDropBadLinesButCountThem) {
    write("ok\r\nbad \xff\nlast");
    std::FILE* stream = std::fopen(m_path.string().c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    // The bad line counts toward the 2 wanted but is not kept, so the returned count is 1. A
    // carriage return before the line feed is dropped, and the next call carries on with "last".
    EXPECT_EQ(lines_of(*read_first_lines(stream, 2, k_limit)), (Lines{"ok"}));
    EXPECT_EQ(lines_of(*read_first_lines(stream, 2, k_limit)), (Lines{"last"}));
    EXPECT_EQ(read_first_lines(stream, 0, k_limit)->count, 0u);
    std::fclose(stream);
}

// Each reader against a limit of 10 bytes: what fits, and what cannot, whatever lines leave
// the window later.
TEST_F(CliTextInput, TextLongerThanTheLimitIsRefused) {
    struct Case {
        std::string content;
        std::uint64_t count;
        bool last_fits;
        bool first_fits;
    };
    const std::string huge(200 * 1024, 'h');
    const Case cases[] = {
        {"0123456789", 5, true, true},     // exactly the limit
        {"0123456789a", 5, false, false},  // one byte over
        {"01234\n6789", 5, true, true},    // with the joining line feed
        {"01234\n6789\nab", 5, false, false},
        {"01234\n6789\nab", 2, true, true},        // the oldest line left the window
        {huge + "\nshort\nline", 2, true, false},  // a long line that left it
        {"short\n" + huge, 2, false, false},
        {"a\n" + huge + "\nb\nc\nd", 3, true, false},
        {std::string(20, '\n'), 5, true, true},
        {std::string(20, '\n'), 15, false, false},
    };
    for (const Case& c : cases) {
        write(c.content);
        auto last = read_last_lines(m_path.string(), c.count, 10);
        EXPECT_EQ(bool(last), c.last_fits) << c.content.substr(0, 20) << " / " << c.count;
        if (!last) {
            // Too much text is refused with the same error the question size check uses.
            EXPECT_EQ(last.error(), core::k_question_too_large);
        } else {
            EXPECT_LE(last->text.size(), 10u);
        }
        std::FILE* stream = std::fopen(m_path.string().c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        auto first = read_first_lines(stream, c.count, 10);
        std::fclose(stream);
        EXPECT_EQ(bool(first), c.first_fits) << c.content.substr(0, 20) << " / " << c.count;
    }
    EXPECT_TRUE(read_text_file_up_to(write("0123456789"), 10));
    auto whole = read_text_file_up_to(write(huge), 10);
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error(), core::k_question_too_large);
}

// Empty text has no lines, "\n" is one empty line, and an end after the last line adds none.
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
