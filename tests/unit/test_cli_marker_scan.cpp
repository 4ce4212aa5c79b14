/*
 * Checks the streaming marker scanner. A MarkerScanner takes bytes through feed in pieces of any
 * size, and finish returns a MarkerScan. The scan holds the byte count, a UTF-8 flag, two hashes,
 * the number of error lines and each found marker with its byte range and line ends.
 * scan_in_pieces and describe let each test compare a chunked scan with scan_marker_text run on
 * the whole string. The last tests cover lines longer than a question may be, and files scanned in
 * blocks.
 */
#include "cli/markers/marker_scan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/markers/answer.hpp"
#include "core/wire/body_limit.hpp"
#include "support/temp_dir.hpp"

namespace velk::cli {
namespace {

namespace fs = std::filesystem;

// Feeds consecutive slices of at most piece bytes, where the last slice may be shorter. piece must
// be non-zero, or the loop does not advance. Empty text feeds nothing and goes straight to finish.
MarkerScan scan_in_pieces(std::string_view text, std::size_t piece) {
    MarkerScanner scanner;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        scanner.feed(text.substr(at, piece));
    }
    return scanner.finish();
}

// Flattens every field into one string, so one comparison checks the whole scan. The first line
// holds the size, utf8 or bytes, both hashes and the error line count. Then one bracketed line per
// marker gives indent|question|long|start-end|line_end|previous_end.
std::string describe(const MarkerScan& scan) {
    std::string text = std::to_string(scan.size) + (scan.valid_utf8 ? " utf8" : " bytes") + " " +
                       std::to_string(scan.hash) + " " +
                       std::to_string(scan.hash_without_error_lines) + " " +
                       std::to_string(scan.error_lines) + "\n";
    for (const FoundMarker& marker : scan.markers) {
        text += "[" + marker.indent + "|" + marker.question + (marker.too_long ? "|long" : "") +
                "|" + std::to_string(marker.start) + "-" + std::to_string(marker.end) + "|" +
                std::string(marker.line_end) + "|" + std::string(marker.previous_end) + "]\n";
    }
    return text;
}

// Wherever the bytes are cut, the scan finds the same lines: a line, a white space run, a line
// end, a byte-order mark or a code point split across pieces.
TEST(CliMarkerScan, FindsTheSameMarkersHoweverTheBytesArriveInPieces) {
    // The texts cover an empty text, a whole and a cut byte-order mark, an invalid byte,
    // multi-byte sequences, CRLF and bare CR ends, and a marker with no line end.
    const std::vector<std::string> texts = {
        "",
        "a",
        "\xEF\xBB\xBF",
        "\xEF\xBB",
        "\xEF\xBB\xBF# VELK: uno\r\n",
        "x\r\n  \t# VELK: uno  \r\n\r\n   \n -- VELK: dos",
        "#> VELK: hecho\n# VELK:\n  \xC2\xA0// VELK: tres\n",
        "  # VELK error: API: x\n  # VELK: q\r",
        "\xff# VELK: q\n",
        "# VELK: \xE2\x82\xAC\n# VELK: a > VELK b\n      ",
    };
    for (const std::string& text : texts) {
        const std::string whole = describe(scan_marker_text(text));
        // The pieces of 1, 2, 3, 5 and 7 bytes cut the texts at many different offsets.
        for (const std::size_t piece : {1, 2, 3, 5, 7}) {
            EXPECT_EQ(describe(scan_in_pieces(text, piece)), whole) << text << " by " << piece;
        }
    }
    const MarkerScan mixed = scan_marker_text(texts[5]);
    // Worked range: "x\r\n" takes bytes 0-2, so the first marker starts at 3. Its 16 bytes of text
    // plus "\r\n" end it at 21, which is exclusive. The second starts at 27 after "\r\n" and "
    // \n", runs 13 bytes to 40 with no end, and the line before it ended in "\n".
    EXPECT_EQ(describe(mixed).substr(describe(mixed).find('\n') + 1),
              "[  \t|uno|3-21|\r\n|\r\n]\n[ |dos|27-40||\n]\n");
    // Offsets count the byte-order mark, so the marker after it starts at 3.
    EXPECT_EQ(scan_marker_text(texts[4]).markers.at(0).start, 3u);
    // An invalid byte only clears the flag; scanning the text goes on.
    EXPECT_FALSE(scan_marker_text(texts[8]).valid_utf8);
}

// Lines with "VELK error" are counted and left out of hash_without_error_lines. That lets a file
// with failed attempts match its plain version, while hash still covers every byte.
TEST(CliMarkerScan, ErrorLinesAreLeftOutOfOneOfTheHashes) {
    const MarkerScan asked = scan_marker_text("a\n  # VELK: q\n");
    const MarkerScan failed =
        scan_marker_text("a\n  # VELK error: API: x\n  # VELK error: API: y\n  # VELK: q\n");
    EXPECT_EQ(asked.hash_without_error_lines, failed.hash_without_error_lines);
    EXPECT_NE(asked.hash, failed.hash);
    EXPECT_EQ(failed.error_lines, 2u);
    EXPECT_NE(scan_marker_text("b\n  # VELK: q\n").hash_without_error_lines,
              asked.hash_without_error_lines);
}

// Lines longer than any question are never held: a marker among them is too long to ask, and
// the rest of the file is still found and kept.
TEST(CliMarkerScan, LinesLongerThanAnyQuestionAreStreamedPast) {
    // The tail is 100 bytes over k_max_marker_line, so both long marker lines exceed it. Only two
    // markers are expected: the first, flagged too_long, and "corta".
    const std::string tail(k_max_marker_line + 100, 'x');
    const std::string text =
        "# VELK: " + tail + "\n# VELK: " + tail + "> VELK\n" + tail + "\n  // VELK: corta\n";
    const MarkerScan scan = scan_in_pieces(text, 4096);
    ASSERT_EQ(scan.markers.size(), 2u);
    EXPECT_TRUE(scan.markers[0].too_long);
    EXPECT_EQ(scan.markers[1].question, "corta");
    EXPECT_EQ(scan.markers[1].indent, "  ");
    EXPECT_EQ(describe(scan), describe(scan_marker_text(text)));

    // The too-long marker is not asked. It gets a k_question_too_large error line, and only
    // "corta" reaches the callback.
    const auto rewritten = rewrite_markers(text, "#", [](const std::string& question) {
        core::AskResponse answer;
        answer.summary = "ok " + question;
        return MarkerOutcome(answer);
    });
    ASSERT_TRUE(rewritten);
    // The last line "  // VELK: corta\n" is 17 bytes, so everything before it stays as it was. The
    // answer uses the given "#" prefix with the marker's indent.
    EXPECT_EQ(*rewritten, "# VELK error: " + std::string(core::k_question_too_large) + "\n" +
                              text.substr(0, text.size() - 17) + "  #> VELK: corta\n  ok corta\n");
}

TEST(CliMarkerScan, AFileIsScannedInBlocks) {
    const test::TempDir dir;
    std::string text;
    // The text grows past three blocks so the marker at the end is found across block reads.
    for (int i = 0; text.size() < 3 * k_block_size; ++i) {
        text += "linea " + std::to_string(i) + "\n";
    }
    text += "# VELK: al final\n";
    const fs::path file = dir.write("big.sql", text);
    const auto scan = scan_marker_file(file);
    ASSERT_TRUE(scan);
    EXPECT_EQ(describe(*scan), describe(scan_marker_text(text)));
    // hash_of_file must agree with the scan's whole-content hash.
    EXPECT_EQ(hash_of_file(file).value(), scan->hash);
    // Unlike the text scan, the file scan refuses a file that is not UTF-8. A missing path and a
    // directory are refused as well.
    EXPECT_EQ(scan_marker_file(dir.write("bad.txt", "\xc3(")).error(),
              "stream did not contain valid UTF-8");
    EXPECT_FALSE(scan_marker_file(dir.path() / "missing.txt"));
    EXPECT_FALSE(scan_marker_file(dir.path()));
}

}  // namespace
}  // namespace velk::cli
