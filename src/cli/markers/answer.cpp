#include "cli/markers/answer.hpp"

#include <fmt/format.h>

#include <vector>

#include "cli/commands/answer_printer.hpp"
#include "cli/commands/ask.hpp"
#include "cli/commands/ask_exchange.hpp"
#include "cli/console.hpp"
#include "cli/markers/marker.hpp"
#include "cli/style.hpp"
#include "core/text/unicode.hpp"
#include "core/text/visible_controls.hpp"
#include "platform/file_replace.hpp"
#include "platform/files.hpp"

namespace velk::cli {

namespace {

using fmt::terminal_color;

std::string_view indentation_of(std::string_view line) {
    return line.substr(0, line.size() - core::trim_white_space_start(line).size());
}

// A line of the rewritten text; lines put in under a marker end like the marker line, so a
// file keeps its line ends whatever they are.
struct OutputLine {
    std::string text;
    std::string_view end;
};

void append_indented(std::vector<OutputLine>& out, std::string_view indent, std::string_view answer,
                     std::string_view end) {
    const std::string plain = core::make_controls_visible(unescape_answer_text(answer));
    for (const std::string_view line : split_lines(plain)) {
        out.push_back({fmt::format("{}{}", indent, line), end});
    }
}

void append_answer(std::vector<OutputLine>& out, std::string_view indent,
                   const core::AskResponse& answer, std::string_view end) {
    if (!answer.commands.empty()) {
        for (const core::CommandSuggestion& command : answer.commands) {
            append_indented(out, indent, command.command, end);
        }
    } else if (!answer.summary.empty()) {
        append_indented(out, indent, answer.summary, end);
    }
}

}  // namespace

void print_marker_error(std::string_view text, const Painter& err) {
    print_to(stderr, fmt::format("  {} {}\n", err.paint("Error:", look::fg(terminal_color::red)),
                                 core::make_controls_visible(text)));
}

core::AskRequest marker_request(const std::string& prompt, const std::filesystem::path& path) {
    core::AskRequest request;
    request.message = prompt;
    request.mode = "safe";
    core::RequestContext context;
    context.platform = "linux";
    context.shell = "bash";
    context.command_dialect = extension_text(path) == "ps1" ? "powershell" : "linux-shell";
    request.context = std::move(context);
    return request;
}

MarkerOutcome ask_for_marker(const std::string& prompt, const std::filesystem::path& path,
                             std::chrono::seconds timeout, const EnvLookup& env) {
    auto answer = exchange_ask(api_endpoint(env) + "/v1/ask", marker_request(prompt, path),
                               std::chrono::duration_cast<std::chrono::milliseconds>(timeout));
    if (answer) {
        // An answer that is no code (a failed question, an empty reply) is the marker's error,
        // never lines of the file.
        if (auto reason = why_no_code(*answer)) {
            return Unexpected(std::move(*reason));
        }
        return std::move(*answer);
    }
    const AskFailure& failure = answer.error();
    switch (failure.kind) {
        case AskFailure::Send:
            return Unexpected("API: " + failure.error.text);
        case AskFailure::Status:
            return Unexpected("HTTP " + core::http_status_line(failure.status));
        case AskFailure::Body:
            break;
    }
    return Unexpected("Parse: " + failure.error.text);
}

std::optional<std::string> rewrite_markers(std::string_view text, std::string_view comment_prefix,
                                           const MarkerStep& step) {
    const std::vector<TextLine> lines = split_lines_with_ends(text);
    std::vector<OutputLine> out;
    // What a last line without a line end gets between the lines put in for it.
    std::string_view previous_end = "\n";
    bool handled = false;
    for (const TextLine& line : lines) {
        if (auto marker = parse_marker_line(line.text)) {
            handled = true;
            const std::string_view end = line.end.empty() ? previous_end : line.end;
            const std::string_view indent = indentation_of(line.text);
            const MarkerOutcome outcome = step(marker->question);
            if (outcome) {
                out.push_back(
                    {fmt::format("{}{}> VELK: {}", indent, comment_prefix, marker->question), end});
                append_answer(out, indent, *outcome, end);
            } else {
                out.push_back(
                    {fmt::format("{}{} VELK error: {}", indent, comment_prefix, outcome.error()),
                     end});
                out.push_back({std::string(line.text), end});
            }
        } else {
            out.push_back({std::string(line.text), line.end});
        }
        if (!line.end.empty()) {
            previous_end = line.end;
        }
    }
    if (!handled) {
        return std::nullopt;
    }
    if (lines.back().end.empty()) {
        out.back().end = {};
    }
    std::string rewritten;
    for (const OutputLine& line : out) {
        rewritten += line.text;
        rewritten += line.end;
    }
    return rewritten;
}

RewriteOutcome answer_markers(const std::filesystem::path& path, std::string_view text,
                              std::string_view comment_prefix, const Painter& err,
                              const MarkerStep& step, const RewriteHooks& hooks) {
    // The file as the questions go out; the questions take a while, and a save made meanwhile
    // wins over the answers.
    const std::optional<platform::FileStamp> asked = platform::file_stamp(path);
    const auto rewritten = rewrite_markers(text, comment_prefix, step);
    if (!rewritten) {
        return RewriteOutcome::NoMarkers;
    }
    if (hooks.ready_to_write && !hooks.ready_to_write()) {
        return RewriteOutcome::Dropped;
    }
    platform::ReplaceOptions options;
    // The bytes first, the stamp last: reading a large file back takes a while, and a save
    // landing meanwhile shows in the stamp, so the window before the rename (or the
    // truncation) stays as short for any size.
    options.still_unchanged = [&] {
        const auto current = platform::read_file_bytes(path);
        return asked && current && *current == text && platform::file_stamp(path) == asked;
    };
    options.landing = hooks.landing;
    // Watch answers files that other programs write; a writer that opened the file after the
    // wait above must not lose its next bytes to the rename.
    options.yield_to_writers = static_cast<bool>(hooks.ready_to_write);
    auto written = platform::replace_file_content(path, *rewritten, options);
    if (written) {
        return RewriteOutcome::Written;
    }
    if (written.error().changed_meanwhile) {
        print_to(stderr,
                 fmt::format("  {} '{}' cambio mientras se respondian sus marcadores; {}.\n",
                             warn_word(err), core::make_controls_visible(path.string()),
                             hooks.changed_meanwhile));
        return RewriteOutcome::ChangedMeanwhile;
    }
    print_marker_error("write: " + written.error().text, err);
    return RewriteOutcome::WriteFailed;
}

}  // namespace velk::cli
