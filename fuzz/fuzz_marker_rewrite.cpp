// The marker rewrite runs over whatever file the user saves: it must never crash, leave a file
// without markers untouched (nothing to write, so it stays byte for byte), and keep every line
// that is not a marker, in its order, whatever the answers hold.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/markers/answer.hpp"
#include "cli/markers/marker.hpp"
#include "core/text/unicode.hpp"

namespace {

// Reports the broken invariant by its line, then stops the run so the input is kept.
void check(bool condition, int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken at %s:%d\n", __FILE__, line);
        std::abort();
    }
}

// Answers drawn from the question itself, so the fuzzer controls them too: an odd first byte
// fails, otherwise the question comes back as a command (with its escapes) or as the summary.
velk::cli::MarkerOutcome answer_for(const std::string& question) {
    const auto first = static_cast<unsigned char>(question.front());
    if (first % 2 == 1) {
        return velk::Unexpected("failed: " + question);
    }
    velk::core::AskResponse answer;
    if (first % 4 == 0) {
        answer.commands.push_back({question, "", false, false, velk::core::RiskLevel::Low});
        answer.commands.push_back(
            {"\\n" + question + "\\t", "", false, false, velk::core::RiskLevel::Low});
    } else {
        answer.summary = question;
    }
    return answer;
}

// True when the last line of `text` is a marker without indentation whose answer's last line
// is empty.
bool ends_in_empty_answer_line(std::string_view text) {
    const std::vector<std::string_view> lines = velk::cli::split_lines(text);
    if (lines.empty() || velk::core::trim_white_space_start(lines.back()) != lines.back()) {
        return false;
    }
    const auto marker = velk::cli::parse_marker_line(lines.back());
    if (!marker) {
        return false;
    }
    const auto answer = answer_for(marker->question);
    if (!answer) {
        return false;
    }
    std::vector<std::string> texts{answer->summary};
    if (!answer->commands.empty()) {
        texts.clear();
        for (const auto& command : answer->commands) {
            texts.push_back(command.command);
        }
    }
    std::optional<bool> last_empty;
    for (const std::string& answer_text : texts) {
        const std::string plain = velk::cli::unescape_answer_text(answer_text);
        for (const std::string_view line : velk::cli::split_lines(plain)) {
            last_empty = line.empty();
        }
    }
    return last_empty.value_or(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t asked = 0;
    const auto rewritten = velk::cli::rewrite_markers(text, "#", [&](const std::string& question) {
        check(!question.empty());
        ++asked;
        return answer_for(question);
    });

    // A byte-order mark opens the text and the rewrite alike, and is no part of either's lines.
    constexpr std::string_view k_byte_order_mark = "\xEF\xBB\xBF";
    const bool marked = text.starts_with(k_byte_order_mark);
    const std::string_view body = text.substr(marked ? k_byte_order_mark.size() : 0);
    const std::vector<std::string_view> before = velk::cli::split_lines(body);
    std::size_t markers = 0;
    for (const std::string_view line : before) {
        markers += velk::cli::parse_marker_line(line) ? 1 : 0;
    }
    check(asked == markers);
    check(rewritten.has_value() == (markers > 0));
    if (!rewritten) {
        return 0;
    }
    // The final line feed stays when the text had one. Without one the joined lines end in a
    // line feed only where the last of them is empty, which only an answer gives: an empty last
    // line of its text under a marker that is not indented.
    check(rewritten->ends_with('\n') == (text.ends_with('\n') || ends_in_empty_answer_line(body)));

    // Every line that is not a marker comes back unchanged and in order, with its own line end.
    check(std::string_view(*rewritten).starts_with(k_byte_order_mark) == marked);
    const std::vector<velk::cli::TextLine> old_lines = velk::cli::split_lines_with_ends(body);
    const std::vector<velk::cli::TextLine> after = velk::cli::split_lines_with_ends(
        std::string_view(*rewritten).substr(marked ? k_byte_order_mark.size() : 0));
    std::size_t at = 0;
    for (const velk::cli::TextLine& line : old_lines) {
        if (velk::cli::parse_marker_line(line.text)) {
            continue;
        }
        while (at < after.size() && (after[at].text != line.text || after[at].end != line.end)) {
            ++at;
        }
        check(at < after.size());
        ++at;
    }
    // Every failed question stays a marker, to be asked again (an answer may bring a marker
    // line of its own, so there can be more).
    std::size_t failed = 0;
    for (const std::string_view line : before) {
        if (auto marker = velk::cli::parse_marker_line(line)) {
            failed += answer_for(marker->question) ? 0 : 1;
        }
    }
    std::size_t still_markers = 0;
    for (const velk::cli::TextLine& line : after) {
        still_markers += velk::cli::parse_marker_line(line.text) ? 1 : 0;
    }
    check(still_markers >= failed);
    return 0;
}
