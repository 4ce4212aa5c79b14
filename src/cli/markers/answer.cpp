#include "cli/markers/answer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "cli/commands/answer_printer.hpp"
#include "cli/commands/ask.hpp"
#include "cli/commands/ask_exchange.hpp"
#include "cli/console.hpp"
#include "cli/markers/file_blocks.hpp"
#include "cli/markers/marker.hpp"
#include "cli/style.hpp"
#include "core/text/unicode.hpp"
#include "core/text/visible_controls.hpp"
#include "core/wire/body_limit.hpp"
#include "platform/file_replace.hpp"
#include "platform/files.hpp"

namespace velk::cli {

namespace {

using fmt::terminal_color;

using ByteWriter = std::function<Result<void, std::string>(std::string_view)>;

// The lines an answer puts under its question: its commands (or else its summary), escapes
// turned into line feeds and tabs, controls made visible.
std::vector<std::string> answer_lines(const core::AskResponse& answer) {
    std::vector<std::string> lines;
    const auto add = [&](std::string_view text) {
        const std::string plain = core::make_controls_visible(unescape_answer_text(text));
        for (const std::string_view line : split_lines(plain)) {
            lines.emplace_back(line);
        }
    };
    if (!answer.commands.empty()) {
        for (const core::CommandSuggestion& command : answer.commands) {
            add(command.command);
        }
    } else if (!answer.summary.empty()) {
        add(answer.summary);
    }
    return lines;
}

// The scanned file written again as its old bytes stream past, with each outcome put in at its
// marker line: old bytes are copied as they are, so every line keeps its own end.
class AnsweredContent {
public:
    AnsweredContent(const MarkerScan& scan, const std::vector<MarkerOutcome>& outcomes,
                    std::string_view comment_prefix, ByteWriter write)
        : m_scan(scan), m_outcomes(outcomes), m_prefix(comment_prefix), m_write(std::move(write)) {}

    // The next bytes of the old content.
    void feed(std::string_view old) {
        m_old.feed(old);
        while (!old.empty() && m_failure.empty()) {
            if (m_next == m_scan.markers.size()) {
                emit(old);
                m_at += old.size();
                return;
            }
            const FoundMarker& marker = m_scan.markers[m_next];
            const MarkerOutcome& outcome = m_outcomes[m_next];
            if (m_at < marker.start) {
                const auto taken = static_cast<std::size_t>(
                    std::min<std::uint64_t>(marker.start - m_at, old.size()));
                emit(old.substr(0, taken));
                m_at += taken;
                old.remove_prefix(taken);
                continue;
            }
            if (m_at == marker.start) {
                put_in(marker, outcome);
            }
            // An answered marker gives way to its answer; a failed one stays, to be asked again.
            const auto taken =
                static_cast<std::size_t>(std::min<std::uint64_t>(marker.end - m_at, old.size()));
            if (!outcome) {
                emit(old.substr(0, taken));
            }
            m_at += taken;
            old.remove_prefix(taken);
            if (m_at == marker.end) {
                ++m_next;
            }
        }
    }

    // Fails with the first write's failure.
    Result<void, std::string> finish() const {
        if (!m_failure.empty()) {
            return Unexpected(m_failure);
        }
        return {};
    }

    // Whether the old bytes fed were those of the scanned version.
    bool read_as_scanned() const { return m_at == m_scan.size && m_old.value() == m_scan.hash; }
    std::uint64_t written_hash() const { return m_new.value(); }

private:
    void emit(std::string_view bytes) {
        if (bytes.empty() || !m_failure.empty()) {
            return;
        }
        m_new.feed(bytes);
        if (auto written = m_write(bytes); !written) {
            m_failure = written.error();
        }
    }

    // The lines put in take the marker line's end (for a last line without one, the end of
    // the line above it); the file then still ends without one.
    void put_in(const FoundMarker& marker, const MarkerOutcome& outcome) {
        const std::string_view end =
            marker.line_end.empty() ? marker.previous_end : marker.line_end;
        if (!outcome) {
            emit(fmt::format("{}{} VELK error: {}", marker.indent, m_prefix, outcome.error()));
            emit(end);
            return;
        }
        std::vector<std::string> lines = answer_lines(*outcome);
        lines.insert(lines.begin(), fmt::format("> VELK: {}", marker.question));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            emit(marker.indent);
            emit(i == 0 ? m_prefix : std::string_view());
            emit(lines[i]);
            if (i + 1 < lines.size() || !marker.line_end.empty()) {
                emit(end);
            }
        }
    }

    const MarkerScan& m_scan;
    const std::vector<MarkerOutcome>& m_outcomes;
    const std::string_view m_prefix;
    const ByteWriter m_write;
    std::size_t m_next = 0;
    std::uint64_t m_at = 0;
    ContentHash m_old;
    ContentHash m_new;
    std::string m_failure;
};

// Each marker's outcome, asked in file order; a marker too long to be a question fails without
// being asked (reported through `err` when given).
std::vector<MarkerOutcome> ask_markers(const MarkerScan& scan, const MarkerStep& step,
                                       const Painter* err) {
    std::vector<MarkerOutcome> outcomes;
    outcomes.reserve(scan.markers.size());
    for (const FoundMarker& marker : scan.markers) {
        if (!marker.too_long) {
            outcomes.push_back(step(marker.question));
            continue;
        }
        if (err != nullptr) {
            print_marker_error(core::k_question_too_large, *err);
        }
        outcomes.emplace_back(Unexpected(std::string(core::k_question_too_large)));
    }
    return outcomes;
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
    const MarkerScan scan = scan_marker_text(text);
    if (scan.markers.empty()) {
        return std::nullopt;
    }
    const std::vector<MarkerOutcome> outcomes = ask_markers(scan, step, nullptr);
    std::string rewritten;
    AnsweredContent content(scan, outcomes, comment_prefix,
                            [&](std::string_view bytes) -> Result<void, std::string> {
                                rewritten.append(bytes);
                                return {};
                            });
    content.feed(text);
    return rewritten;
}

RewriteOutcome answer_markers(const std::filesystem::path& path, const MarkerScan& scan,
                              std::string_view comment_prefix, const Painter& err,
                              const MarkerStep& step, const RewriteHooks& hooks) {
    // The file as the questions go out; the questions take a while, and a save made meanwhile
    // wins over the answers.
    const std::optional<platform::FileStamp> asked = platform::file_stamp(path);
    if (scan.markers.empty()) {
        return RewriteOutcome::NoMarkers;
    }
    const std::vector<MarkerOutcome> outcomes = ask_markers(scan, step, &err);
    if (hooks.ready_to_write && !hooks.ready_to_write()) {
        return RewriteOutcome::Dropped;
    }
    bool read_as_scanned = false;
    std::uint64_t written_hash = 0;
    // The old file streams into the new one: neither is ever held whole.
    const platform::ContentProducer produce =
        [&](platform::ContentSink& sink) -> Result<void, std::string> {
        AnsweredContent content(scan, outcomes, comment_prefix,
                                [&](std::string_view bytes) { return sink.write(bytes); });
        if (auto read = read_in_blocks(path, [&](std::string_view block) { content.feed(block); });
            !read) {
            return Unexpected(read.error());
        }
        if (auto done = content.finish(); !done) {
            return done;
        }
        read_as_scanned = content.read_as_scanned();
        written_hash = content.written_hash();
        return {};
    };
    platform::ReplaceOptions options;
    // The bytes first, the stamp last: reading a large file back takes a while, and a save
    // landing meanwhile shows in the stamp, so the window before the rename (or the
    // truncation) stays as short for any size.
    options.still_unchanged = [&] {
        if (!read_as_scanned || !asked) {
            return false;
        }
        const auto current = hash_of_file(path);
        return current && *current == scan.hash && platform::file_stamp(path) == asked;
    };
    if (hooks.landing) {
        options.landing = [&](const platform::FileStamp& stamp) {
            hooks.landing(LandedVersion{stamp, written_hash});
        };
    }
    // Watch answers files that other programs write; a writer that opened the file after the
    // wait above must not lose its next bytes to the rename.
    options.yield_to_writers = static_cast<bool>(hooks.ready_to_write);
    auto written = platform::replace_file_content(path, produce, options);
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
