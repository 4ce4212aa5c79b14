/*
 * Turns an HTML page into one line of readable text: the title's text when the page has a
 * non-empty title, else the text of the whole page. Each candidate runs through the same pipeline:
 * markup removed (script, style and comment contents too), seven named entities decoded, runs of
 * blanks collapsed, then the result cut at `limit`. Entities are decoded only after markup is
 * gone, so "&lt;b&gt;" comes out as the text "<b>" and is never taken for a tag.
 */
#include "core/http/html_text.hpp"

#include <array>
#include <utility>

#include "core/http/header_text.hpp"
#include "core/text/unicode.hpp"

namespace velk::core {

namespace {

// Where `word` first stands in `text` from `from`, ASCII letters compared without case.
std::size_t find_ci(std::string_view text, std::string_view word, std::size_t from = 0) {
    // The bound stops the scan at the last place `word` still fits; a word longer than the text
    // gives npos at once.
    for (std::size_t at = from; at + word.size() <= text.size(); ++at) {
        if (starts_with_ci(text.substr(at), word)) {
            return at;
        }
    }
    return std::string_view::npos;
}

// The text between the elements' tags: everything after the first `<name` tag's ">" up to the
// closing tag; empty when there is no such element.
std::string_view element_text(std::string_view html, std::string_view open,
                              std::string_view close) {
    const std::size_t start = find_ci(html, open);
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t tag_end = html.find('>', start);
    if (tag_end == std::string_view::npos) {
        return {};
    }
    const std::size_t end = find_ci(html, close, tag_end + 1);
    // With no closing tag, a length of npos makes substr take everything to the end of the page.
    return html.substr(tag_end + 1, end == std::string_view::npos ? end : end - tag_end - 1);
}

// The markup left out, with what stands inside the elements that hold no text to read.
std::string without_markup(std::string_view html) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> k_skipped = {{
        {"<script", "</script"},
        {"<style", "</style"},
        {"<!--", "-->"},
    }};
    std::string text;
    std::size_t at = 0;
    while (at < html.size()) {
        if (html[at] != '<') {
            text += html[at++];
            continue;
        }
        std::size_t resume = std::string_view::npos;
        for (const auto& [open, close] : k_skipped) {
            if (starts_with_ci(html.substr(at), open)) {
                const std::size_t end = find_ci(html, close, at + open.size());
                // An unclosed script, style or comment swallows the rest of the page.
                resume = end == std::string_view::npos ? html.size() : html.find('>', end);
                break;
            }
        }
        if (resume == std::string_view::npos) {
            resume = html.find('>', at);
        }
        // A tag separates words as a blank would.
        text += ' ';
        at = resume == std::string_view::npos ? html.size() : resume + 1;
    }
    return text;
}

// One left-to-right pass that never rescans its output: "&amp;lt;" becomes "&lt;", not "<".
// Matching is case-sensitive, and any other entity stays as written.
std::string decoded_entities(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> k_entities = {{
        {"&amp;", "&"},
        {"&lt;", "<"},
        {"&gt;", ">"},
        {"&quot;", "\""},
        {"&#39;", "'"},
        {"&apos;", "'"},
        {"&nbsp;", " "},
    }};
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        bool replaced = false;
        if (text[at] == '&') {
            for (const auto& [entity, character] : k_entities) {
                if (text.substr(at).starts_with(entity)) {
                    out += character;
                    at += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out += text[at++];
        }
    }
    return out;
}

std::string on_one_line(std::string_view text) {
    std::string line;
    bool blank = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            blank = true;
            continue;
        }
        // Blanks before the first word are dropped, and trailing ones are never written, so "  a
        // \n b " gives "a b".
        if (blank && !line.empty()) {
            line += ' ';
        }
        blank = false;
        line += c;
    }
    return line;
}

}  // namespace

std::string html_text(std::string_view html, std::size_t limit) {
    std::string text =
        on_one_line(decoded_entities(without_markup(element_text(html, "<title", "</title"))));
    // A missing title and one holding only blanks or tags both fall back to the page's text.
    if (text.empty()) {
        text = on_one_line(decoded_entities(without_markup(html)));
    }
    // The text is cut to the byte offset that code_point_offset gives for `limit`.
    text.resize(code_point_offset(text, limit));
    return text;
}

}  // namespace velk::core
