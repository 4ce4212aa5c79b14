#pragma once

// Answering a file's marker lines: one question to velk-api per marker, and the rewrite that
// puts each answer under its question.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/env_lookup.hpp"
#include "base/result.hpp"
#include "cli/markers/marker_scan.hpp"
#include "cli/style.hpp"
#include "core/wire/records.hpp"
#include "platform/files.hpp"

namespace velk::cli {

// The answer to one marker question, or the error text written into the file in its place.
using MarkerOutcome = Result<core::AskResponse, std::string>;

// The caller's work for one question: print its progress, ask, print the outcome.
using MarkerStep = std::function<MarkerOutcome(const std::string& question)>;

// The question as velk-api receives it: the caller's prompt, mode "safe" and the fixed context
// (linux, bash, and the PowerShell dialect only for .ps1 files).
core::AskRequest marker_request(const std::string& prompt, const std::filesystem::path& path);

// Sends the marker request to VELK_API_ENDPOINT + "/v1/ask" and waits at most `timeout`.
// Errors: "API: " and the send failure, "HTTP " and the status line, "Parse: " and the body
// failure, and for an answer that is no code the reason why_no_code gives.
MarkerOutcome ask_for_marker(const std::string& prompt, const std::filesystem::path& path,
                             std::chrono::seconds timeout, const EnvLookup& env);

// `text` with every marker line answered through `step`, one question after another: the
// answered line ("#> VELK: q") followed by the answer's commands (or else its summary), each
// line indented like the marker; a failed question leaves an error line above the unchanged
// marker. Every line of `text` keeps its own line end ("\r\n" or "\n"), and the lines put in
// take that of their marker line (for a last line without one, the end of the line before it,
// else a line feed; the text then still ends without one). Absent when `text` holds no marker,
// so nothing needs writing.
std::optional<std::string> rewrite_markers(std::string_view text, std::string_view comment_prefix,
                                           const MarkerStep& step);

// "  Error: " (red, as `err` allows) and `text`, its controls made visible, on standard error:
// how a failed question or write is reported.
void print_marker_error(std::string_view text, const Painter& err);

// The version of a file that a rewrite puts in place: its stamp and the ContentHash of its bytes.
struct LandedVersion {
    platform::FileStamp stamp;
    std::uint64_t hash = 0;
};

// What the caller of answer_markers adds to the rewrite.
struct RewriteHooks {
    // What the warning for a file saved again while its questions were out says is done
    // about it.
    std::string_view changed_meanwhile = "no se sobrescribe (se responderan al guardarlo de nuevo)";
    // Told the rewritten file's version before anyone watching it can see the rewrite.
    std::function<void(const LandedVersion&)> landing;
    // Called once every question is answered, before anything is written; false drops the
    // answers and leaves the file alone (the hook says why).
    std::function<bool()> ready_to_write;
};

enum class RewriteOutcome {
    NoMarkers,         // nothing was asked, the file was not touched
    Written,           // the answers are in the file
    ChangedMeanwhile,  // the file was saved again while the questions were out: left as it is
    Dropped,           // `ready_to_write` said no: left as it is
    WriteFailed,
};

// Answers the markers that `scan` found in `path`, and writes the result over the file, its old
// bytes streamed into the new ones. The file is left alone when, as the very last step before
// its old content is lost, it is no longer the version that was scanned (another file, other
// time stamps or other bytes: the user saved again meanwhile); a warning naming it goes to
// standard error. A marker too long to be asked, and a failed write, are reported on standard
// error, styled by `err`.
RewriteOutcome answer_markers(const std::filesystem::path& path, const MarkerScan& scan,
                              std::string_view comment_prefix, const Painter& err,
                              const MarkerStep& step, const RewriteHooks& hooks = {});

}  // namespace velk::cli
