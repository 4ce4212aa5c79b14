#pragma once

// velk explain-log: the last lines of a log file, or the first lines of standard input,
// masked and sent for analysis.

#include <cstddef>
#include <string>

namespace velk::cli {

// The analysis question around the masked log text.
std::string explain_log_question(std::size_t line_count, const std::string& masked_text);

// The plain report of what is sent: source name, line count, the note on secrets.
std::string format_explain_log_report(const std::string& name, std::size_t line_count);

}  // namespace velk::cli
