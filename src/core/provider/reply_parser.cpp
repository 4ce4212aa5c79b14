#include "core/provider/reply_parser.hpp"

#include <optional>
#include <string>

#include "core/risk/risk.hpp"
#include "core/text/unicode.hpp"
#include "core/wire/code_only.hpp"

namespace velk::core {

namespace {

constexpr std::string_view k_fence = "```";
constexpr std::string_view k_json_fence = "```json";

std::optional<AskResponse> decode(std::string_view candidate) {
    auto response = parse_ask_response(candidate);
    if (!response) {
        return std::nullopt;
    }
    return std::move(response).value();
}

std::optional<AskResponse> decode_block(std::string_view block) {
    return decode(trim_white_space(block));
}

// The block that a fence opens: up to the next fence marker, or to the end when `closed_only`
// is false and none follows.
std::optional<std::string_view> fenced_block(std::string_view after_marker, bool closed_only) {
    size_t close = after_marker.find(k_fence);
    if (close == std::string_view::npos) {
        return closed_only ? std::nullopt : std::optional<std::string_view>(after_marker);
    }
    return after_marker.substr(0, close);
}

std::optional<AskResponse> from_fences(std::string_view text) {
    if (size_t json = text.find(k_json_fence); json != std::string_view::npos) {
        return decode_block(*fenced_block(text.substr(json + k_json_fence.size()), false));
    }
    size_t fence = text.find(k_fence);
    if (fence == std::string_view::npos) {
        return std::nullopt;
    }
    // Whatever tag the opening line carries, the body starts on the next line.
    std::string_view body = text.substr(fence + k_fence.size());
    if (size_t line_end = body.find('\n'); line_end != std::string_view::npos) {
        body.remove_prefix(line_end + 1);
    }
    auto block = fenced_block(body, true);
    return block ? decode_block(*block) : std::nullopt;
}

// Braces inside strings count like any other: models rarely put them there, and a real JSON
// scan here would only duplicate the decoder that follows.
std::optional<AskResponse> from_first_braces(std::string_view text) {
    size_t open = text.find('{');
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    size_t depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}' && --depth == 0) {
            return decode(text.substr(open, i - open + 1));
        }
    }
    return std::nullopt;
}

AskResponse fallback(std::string_view text) {
    std::string summary;
    bool first = true;
    for (std::string_view line : strip_fence_lines(text)) {
        if (!first) {
            summary.push_back('\n');
        }
        summary.append(line);
        first = false;
    }
    AskResponse response;
    response.answer_type = "explanation";
    // The text is shown, and may be run, as it stands: it is at least as risky as the commands
    // it holds, in whichever dialect it was written.
    const bool powershell = assess_risk(summary, true) > assess_risk(summary, false);
    response.risk = assess_risk(summary, powershell);
    if (auto warning = risk_warning(summary, powershell)) {
        response.warnings.push_back(std::move(*warning));
    }
    response.summary = summary.empty() ? std::string(k_empty_reply_summary) : std::move(summary);
    return response;
}

}  // namespace

std::vector<std::string_view> strip_fence_lines(std::string_view text) {
    std::vector<std::string_view> kept;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!trim_white_space(line).starts_with(k_fence)) {
            kept.push_back(line);
        }
    }
    return kept;
}

AskResponse parse_model_reply(std::string_view reply) {
    std::string_view text = trim_white_space(reply);
    if (auto found = from_fences(text)) {
        return std::move(*found);
    }
    if (auto found = from_first_braces(text)) {
        return std::move(*found);
    }
    if (auto found = decode(text)) {
        return std::move(*found);
    }
    return fallback(text);
}

}  // namespace velk::core
