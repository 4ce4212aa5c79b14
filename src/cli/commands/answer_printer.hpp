#pragma once

// The three ways an answer reaches the user: the formatted answer, the bare commands on
// standard output, and the bare commands written into a file. In all three the answer's texts
// appear with their control characters made visible (core::make_controls_visible), so a reply
// can neither steer the terminal nor hide part of a command in a script.

#include <optional>
#include <string>

#include "cli/style.hpp"
#include "core/wire/records.hpp"

namespace velk::cli {

// The formatted answer: header, risk banner, summary, suggestions, risk line and the three
// step lists, every line ended by a line feed. Styling only where `painter` allows it.
std::string format_ask_response(const core::AskResponse& answer, const Painter& painter);

// Prints the formatted answer on standard output, styled as `env` allows.
void print_ask_response(const core::AskResponse& answer, const EnvLookup& env);

// The summary and the warnings of an answer, as the formatted answer shows them: what the raw
// and file modes report on standard error for an "error" answer, whose text is no code.
std::string format_error_answer(const core::AskResponse& answer, const Painter& painter);

// True for an answer that says the question failed ("error" answer type).
bool is_error_answer(const core::AskResponse& answer);

// Why the answer is no code to print bare or put into a file, on one line: for an "error"
// answer its first warning (its summary when it has none), for an answer without commands whose
// summary is only the server's empty-reply text "the model sent no answer text". Absent for any
// other answer.
std::optional<std::string> why_no_code(const core::AskResponse& answer);

// The suggested commands joined by line feeds, without a final one; the summary when there
// are no suggestions.
std::string bare_command_text(const core::AskResponse& answer);

// The raw output: each suggested command followed by a line feed, or the summary and a
// line feed when there are none.
std::string raw_output_text(const core::AskResponse& answer);

// Writes the bare-command text as the whole content of `path` (created or truncated; its
// folder is not created) and returns the report for standard error: the "OK:" line with the
// byte count, or the "Error:" line with the system's reason.
std::string write_output_file(const core::AskResponse& answer, const std::string& path,
                              const Painter& painter);

// The same, with the report printed on standard error, styled as `env` allows.
void write_output_file(const core::AskResponse& answer, const std::string& path,
                       const EnvLookup& env);

}  // namespace velk::cli
