#include "cli/markers/marker.hpp"

#include <array>

#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"

namespace velk::cli {

namespace {

constexpr std::array<std::string_view, 3> k_marker_prefixes = {"#", "//", "--"};

// Whether the text after a comment prefix opens with "VELK:" or "VELK :" in any letter case.
// Upper-casing maps each code point on its own, so the first six code points decide it.
bool opens_with_product_word(std::string_view rest) {
    const std::string head = core::to_upper(rest.substr(0, core::code_point_offset(rest, 6)));
    return head.starts_with("VELK:") || head.starts_with("VELK :");
}

}  // namespace

std::optional<Marker> parse_marker_line(std::string_view line) {
    const std::string_view trimmed = core::trim_white_space(line);
    if (trimmed.find("> VELK") != std::string_view::npos) {
        return std::nullopt;
    }
    for (const std::string_view prefix : k_marker_prefixes) {
        if (!trimmed.starts_with(prefix)) {
            continue;
        }
        const std::string_view rest = core::trim_white_space_start(trimmed.substr(prefix.size()));
        if (!opens_with_product_word(rest)) {
            continue;
        }
        const std::string_view question = core::trim_white_space(rest.substr(rest.find(':') + 1));
        if (!question.empty()) {
            return Marker{prefix, std::string(question)};
        }
    }
    return std::nullopt;
}

bool is_velk_error_line(std::string_view line) {
    const std::string_view trimmed = core::trim_white_space_start(line);
    for (const std::string_view prefix : k_marker_prefixes) {
        if (trimmed.starts_with(prefix) &&
            trimmed.substr(prefix.size()).starts_with(" VELK error: ")) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> extension_text(const std::filesystem::path& path) {
    const std::string extension = path.filename().extension().string();
    if (extension.empty() || !core::is_valid_utf8(extension)) {
        return std::nullopt;
    }
    return extension.substr(1);
}

std::string_view comment_prefix_for_path(const std::filesystem::path& path) {
    static constexpr std::array<std::string_view, 11> k_slash_slash = {
        "c", "h", "rs", "go", "js", "ts", "kt", "cpp", "php", "java", "swift"};
    const auto extension = extension_text(path);
    if (!extension) {
        return "#";
    }
    for (const std::string_view candidate : k_slash_slash) {
        if (*extension == candidate) {
            return "//";
        }
    }
    if (*extension == "sql" || *extension == "lua") {
        return "--";
    }
    return "#";
}

std::vector<TextLine> split_lines_with_ends(std::string_view text) {
    std::vector<TextLine> lines;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        if (feed == std::string_view::npos) {
            lines.push_back({text, {}});
            break;
        }
        const std::size_t end = feed > 0 && text[feed - 1] == '\r' ? feed - 1 : feed;
        lines.push_back({text.substr(0, end), text.substr(end, feed + 1 - end)});
        text.remove_prefix(feed + 1);
    }
    return lines;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (const TextLine& line : split_lines_with_ends(text)) {
        lines.push_back(line.text);
    }
    return lines;
}

std::string unescape_answer_text(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't')) {
            plain.push_back(text[i + 1] == 'n' ? '\n' : '\t');
            ++i;
        } else {
            plain.push_back(text[i]);
        }
    }
    return plain;
}

}  // namespace velk::cli
