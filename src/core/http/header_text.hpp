#pragma once

// The small text rules of HTTP heads, shared by the client and its transports.

#include <algorithm>
#include <string_view>

namespace velk::core {

// True when `text` begins with `prefix`, ASCII letters compared without case (header names,
// charset names).
constexpr bool starts_with_ci(std::string_view text, std::string_view prefix) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [&lower](char a, char b) { return lower(a) == lower(b); });
}

// The text without leading blanks and tabs and without trailing blanks, tabs and line ends, as a
// header value or a parameter is read.
constexpr std::string_view trim_header_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace velk::core
