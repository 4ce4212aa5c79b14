#pragma once

// Finding a file's marker lines in one pass over its bytes, in blocks: nothing is held but the
// lines that may be markers, so a file of any size is scanned in the same small memory. The
// scan also takes what later tells this version of the file from the next ones.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cli/markers/file_blocks.hpp"
#include "core/text/utf8.hpp"

namespace velk::cli {

// Marker lines longer than this are not held: no question of that size fits in a request.
inline constexpr std::size_t k_max_marker_line = std::size_t{2} * 1024 * 1024;

// One marker line and where it lies in the file.
struct FoundMarker {
    // The question, as parse_marker_line gives it; empty when `too_long`.
    std::string question;
    // The line is longer than `k_max_marker_line`: it is a marker, but too long to be asked.
    bool too_long = false;
    // The white space the line starts with.
    std::string indent;
    // Byte offsets of the line's first byte (past a byte-order mark) and past its line end.
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    // The line's own end ("\r\n", "\n", or "" for a last line without one), and the end of the
    // closest line above that has one ("\n" when none has).
    std::string_view line_end;
    std::string_view previous_end;
};

struct MarkerScan {
    // Every marker line, in file order.
    std::vector<FoundMarker> markers;
    std::uint64_t size = 0;
    // The ContentHash of every byte.
    std::uint64_t hash = 0;
    // The ContentHash of every line (with its end) but the error lines velk writes above a
    // failed marker: versions that differ by such lines alone have the same value.
    std::uint64_t hash_without_error_lines = 0;
    // How many of those error lines there are.
    std::size_t error_lines = 0;
    bool valid_utf8 = true;
};

// The scan over bytes handed in pieces cut anywhere. Lines are split as split_lines_with_ends
// splits them; a UTF-8 byte-order mark at the very start is no part of the first line.
class MarkerScanner {
public:
    MarkerScanner();

    void feed(std::string_view bytes);
    // Ends the scan; the scanner is not used again.
    MarkerScan finish();

private:
    enum class LineState { Fresh, Blank, Plain, Held, HeldCut };

    void scan_lines(std::string_view bytes);
    std::size_t continue_line(std::string_view bytes);
    std::size_t hold_line(std::string_view bytes, std::size_t from);
    void hold(std::string_view bytes);
    void end_held_line(bool has_feed, std::uint64_t end);
    void leave_blank_for_plain();

    MarkerScan m_scan;
    ContentHash m_hash;
    ContentHash m_without_errors;
    core::Utf8Validator m_utf8;
    std::string m_start;  // the first bytes, until it is known whether they are a byte-order mark
    bool m_started = false;
    std::uint64_t m_base = 0;  // the file offset of the piece being scanned
    LineState m_state = LineState::Fresh;
    std::uint64_t m_line_start = 0;
    std::string m_head;  // the line held: its leading white space, or all of it while it may be
                         // a marker (at most k_max_marker_line bytes)
    char m_last_byte = 0;
    bool m_cut_is_marker = false;
    bool m_cut_is_error = false;
    bool m_cut_answered = false;
    std::string m_cut_window;  // the last bytes of a long line, to find "> VELK" across pieces
    std::string_view m_previous_end = "\n";
};

// Scans the file in blocks. Fails with the system's reason, or k_not_utf8.
Result<MarkerScan, std::string> scan_marker_file(const std::filesystem::path& path);

// Scans a text held in memory, UTF-8 or not.
MarkerScan scan_marker_text(std::string_view text);

}  // namespace velk::cli
