#pragma once

// Reading the texts that questions are built from: a whole file, the last lines of a file of
// any size, or the first lines of a stream that may never end. Lines end at a line feed, a
// carriage return right before it is not part of the line, and a final piece without a line
// feed is a line only when it is not empty.

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/result.hpp"

namespace velk::cli {

// The description of a file that is not valid UTF-8.
inline constexpr const char* k_not_utf8 = "stream did not contain valid UTF-8";

// Lines taken for a question: joined by line feeds, with none at the end, and how many.
struct TakenLines {
    std::string text;
    std::size_t count = 0;
};

// The whole file as text. Fails with the system's reason, or `k_not_utf8`.
Result<std::string, std::string> read_text_file(const std::string& path);

// The same for a file whose text goes into a question: reading stops, and the read fails with
// core::k_question_too_large, as soon as the text is longer than `max_bytes`.
Result<std::string, std::string> read_text_file_up_to(const std::string& path,
                                                      std::size_t max_bytes);

// The last `count` lines of the file, in file order. Every line is checked, kept or not: any
// byte sequence that is not UTF-8, anywhere, fails the read with `k_not_utf8`; other failures
// give the system's reason. When those lines joined by line feeds are longer than `max_bytes`
// the read fails with core::k_question_too_large; so at most about `max_bytes` are held,
// whatever the size of the file or of one line.
Result<TakenLines, std::string> read_last_lines(const std::string& path, std::uint64_t count,
                                                std::size_t max_bytes);

// The first `count` lines of `stream`, stopping as soon as they are taken (nothing is read for
// a count of 0). A line that is not UTF-8 or cannot be read is dropped and still counts. Fails
// with core::k_question_too_large, and reads no further, as soon as the lines taken so far and
// the one being read, joined by line feeds, are longer than `max_bytes`.
Result<TakenLines, std::string> read_first_lines(std::FILE* stream, std::uint64_t count,
                                                 std::size_t max_bytes);

// The number of lines of `text` by the rule above; the empty text has none.
std::size_t count_lines(const std::string& text);

}  // namespace velk::cli
