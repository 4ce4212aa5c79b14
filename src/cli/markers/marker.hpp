#pragma once

// Questions written into files as comment lines ("# VELK: list the open ports") and the rules
// that edit and watch share for finding them. An answered line ("#> VELK: ...") is never a
// marker again, so a file is never answered twice for one question.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::cli {

// One marker line: the comment prefix it used ("#", "//" or "--") and its question, which is
// never empty and has no white space at either end.
struct Marker {
    std::string_view prefix;
    std::string question;

    bool operator==(const Marker&) const = default;
};

// The marker that `line` holds, if any.
std::optional<Marker> parse_marker_line(std::string_view line);

// True when `line` is an error line as velk writes one above a failed marker: its white space,
// a comment prefix, " VELK error: " and the error.
bool is_velk_error_line(std::string_view line);

// The comment prefix that answers written into the file use, from its extension: "//" for
// C-like languages, "--" for sql and lua, "#" for everything else.
std::string_view comment_prefix_for_path(const std::filesystem::path& path);

// The file name's extension without its dot ("" for "notes."); absent when the name has no
// extension or the extension is not UTF-8.
std::optional<std::string> extension_text(const std::filesystem::path& path);

// One line of a text and the line end that closes it: "\r\n", "\n", or nothing for a last line
// without one.
struct TextLine {
    std::string_view text;
    std::string_view end;
};

// The lines of a text with their own line ends: split at each line feed, the end holding one
// carriage return right before it; a final line feed starts no extra line and the empty text
// has none.
std::vector<TextLine> split_lines_with_ends(std::string_view text);

// The same lines without their ends.
std::vector<std::string_view> split_lines(std::string_view text);

// Turns the two-character sequences backslash-n and backslash-t of an answer into a line feed
// and a tab, left to right without overlap.
std::string unescape_answer_text(std::string_view text);

}  // namespace velk::cli
