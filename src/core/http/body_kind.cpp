#include "core/http/body_kind.hpp"

#include <array>

#include "core/http/header_text.hpp"
#include "core/text/utf8.hpp"

namespace velk::core {

namespace {

constexpr std::string_view k_byte_order_mark = "\xEF\xBB\xBF";
// Far enough to pass a doctype, comments and a head without markup on the way.
constexpr std::size_t k_sniffed_bytes = 1024;

std::string_view without_leading_blanks(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

bool contains_ci(std::string_view text, std::string_view word) {
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        if (starts_with_ci(text.substr(at), word)) {
            return true;
        }
    }
    return false;
}

bool looks_like_html(std::string_view body) {
    const std::string_view start = without_leading_blanks(without_byte_order_mark(body));
    if (start.empty() || start.front() != '<') {
        return false;
    }
    const std::string_view sniffed = start.substr(0, k_sniffed_bytes);
    static constexpr std::array<std::string_view, 5> k_markers = {"<!doctype html", "<html",
                                                                  "<head", "<body", "<title"};
    for (const std::string_view marker : k_markers) {
        if (contains_ci(sniffed, marker)) {
            return true;
        }
    }
    return false;
}

bool looks_like_event_stream(std::string_view body) {
    const std::string_view start = without_leading_blanks(without_byte_order_mark(body));
    return start.starts_with("data:") || start.starts_with("event:") || start.starts_with("id:") ||
           start.starts_with(": ");
}

}  // namespace

std::string_view without_byte_order_mark(std::string_view body) {
    return body.starts_with(k_byte_order_mark) ? body.substr(k_byte_order_mark.size()) : body;
}

bool is_html_body(std::string_view content_type, std::string_view body) {
    return starts_with_ci(content_type, "text/html") ||
           starts_with_ci(content_type, "application/xhtml") || looks_like_html(body);
}

std::optional<std::string_view> body_kind(std::string_view body) {
    if (without_leading_blanks(body).empty()) {
        return "no body";
    }
    if (body.starts_with("\x1F\x8B")) {
        return "a gzip body";
    }
    if (looks_like_html(body)) {
        return "an HTML page";
    }
    if (looks_like_event_stream(body)) {
        return "an event stream";
    }
    if (!is_valid_utf8(body)) {
        return "bytes that are not UTF-8";
    }
    return std::nullopt;
}

}  // namespace velk::core
