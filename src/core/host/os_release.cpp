/*
 * Parses os-release text of KEY=value lines into a distribution name and version. Lines are
 * trimmed, comments and malformed lines are skipped, and values are unquoted into a map where a
 * later duplicate key replaces an earlier one. The name falls back from NAME to ID, and an empty
 * value counts as absent.
 */
#include "core/host/os_release.hpp"

#include <map>

namespace velk::core {

namespace {

constexpr std::string_view k_blanks = " \t\r";

std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(k_blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // Spaces, tabs and carriage returns go from both ends, so CRLF lines parse like LF ones and a
    // blank line becomes empty.
    return text.substr(first, text.find_last_not_of(k_blanks) - first + 1);
}

bool is_key(std::string_view key) {
    if (key.empty()) {
        return false;
    }
    for (const char c : key) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_')) {
            return false;
        }
    }
    return true;
}

// Undoes shell quoting of a whole value; absent when a quote is left open or text follows it.
std::optional<std::string> unquote(std::string_view raw) {
    // An unquoted value is kept verbatim, inner blanks and backslashes included.
    if (raw.empty() || (raw.front() != '"' && raw.front() != '\'')) {
        return std::string(raw);
    }
    const char quote = raw.front();
    std::string value;
    for (std::size_t i = 1; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == quote) {
            // The first closing quote must end the value: 'a' gives a, while 'a'b is absent.
            return i + 1 == raw.size() ? std::optional(value) : std::nullopt;
        }
        if (quote == '"' && c == '\\' && i + 1 < raw.size() &&
            std::string_view("$\"\\`").find(raw[i + 1]) != std::string_view::npos) {
            ++i;
        }
        value.push_back(raw[i]);
    }
    return std::nullopt;
}

std::optional<std::string> non_empty(const std::map<std::string, std::string, std::less<>>& fields,
                                     std::string_view key) {
    const auto found = fields.find(key);
    if (found == fields.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace

OsRelease parse_os_release(std::string_view text) {
    std::map<std::string, std::string, std::less<>> fields;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        // A last line without a newline is still parsed, because npos consumes the rest of the
        // text.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos ||
            !is_key(line.substr(0, equals))) {
            continue;
        }
        // When unquoting fails, any earlier value of the same key stays in place.
        if (auto value = unquote(line.substr(equals + 1))) {
            fields[std::string(line.substr(0, equals))] = std::move(*value);
        }
    }
    OsRelease release;
    release.name = non_empty(fields, "NAME");
    if (!release.name) {
        release.name = non_empty(fields, "ID");
    }
    release.version = non_empty(fields, "VERSION_ID");
    return release;
}

}  // namespace velk::core
