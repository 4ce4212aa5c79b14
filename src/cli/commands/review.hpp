#pragma once

// velk review: a whole file, masked, sent with the user's instruction about it.

#include <string>

#include "cli/style.hpp"

namespace velk::cli {

// The question: the prompt, the file's name and line count, and the fenced masked content.
std::string review_question(const std::string& prompt, const std::string& file,
                            const std::string& masked_text);

// The report printed on standard error before asking.
std::string format_review_report(const std::string& file, std::size_t line_count,
                                 const std::string& prompt, const Painter& painter);

}  // namespace velk::cli
