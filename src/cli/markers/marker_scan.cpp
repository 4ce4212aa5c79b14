#include "cli/markers/marker_scan.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "cli/commands/text_input.hpp"
#include "cli/markers/marker.hpp"
#include "core/text/unicode.hpp"

namespace velk::cli {

namespace {

constexpr std::string_view k_byte_order_mark = "\xEF\xBB\xBF";
constexpr std::string_view k_answered_word = "> VELK";

// The ASCII white space a line may open with; a line feed ends the line instead.
bool is_blank_byte(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\v' || byte == '\f' || byte == '\r';
}

// Whether a line whose first byte past its ASCII white space is `byte` may be a marker or an
// error line: a comment prefix, or a byte of a longer code point (Unicode white space too).
bool may_open_marker(char byte) {
    return byte == '#' || byte == '/' || byte == '-' || static_cast<unsigned char>(byte) >= 0x80;
}

std::size_t find_line_feed(std::string_view bytes, std::size_t from) {
    const void* found = std::memchr(bytes.data() + from, '\n', bytes.size() - from);
    return found == nullptr
               ? std::string_view::npos
               : static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
}

std::string indentation_of(std::string_view line) {
    return std::string(line.substr(0, line.size() - core::trim_white_space_start(line).size()));
}

}  // namespace

MarkerScanner::MarkerScanner() {
    m_head.reserve(256);
}

void MarkerScanner::feed(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    m_hash.feed(bytes);
    m_utf8.feed(bytes);
    m_scan.size += bytes.size();
    if (!m_started) {
        const std::size_t taken = std::min(k_byte_order_mark.size() - m_start.size(), bytes.size());
        m_start.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (m_start == k_byte_order_mark) {
            m_started = true;
            m_base = m_start.size();
        } else if (k_byte_order_mark.starts_with(m_start)) {
            return;
        } else {
            m_started = true;
            const std::string start = std::move(m_start);
            scan_lines(start);
        }
    }
    scan_lines(bytes);
}

void MarkerScanner::scan_lines(std::string_view bytes) {
    const std::size_t size = bytes.size();
    std::size_t at = m_state == LineState::Fresh ? 0 : continue_line(bytes);
    // Lines known to be no marker and no error line are hashed together, as one run.
    std::size_t run = at;
    while (at < size) {
        m_line_start = m_base + at;
        std::size_t first = at;
        while (first < size && is_blank_byte(bytes[first])) {
            ++first;
        }
        if (first == size) {
            m_without_errors.feed(bytes.substr(run, at - run));
            m_state = LineState::Blank;
            m_head.assign(bytes.substr(at));
            run = at = size;
            break;
        }
        if (bytes[first] == '\n') {
            m_previous_end = first > at && bytes[first - 1] == '\r' ? "\r\n" : "\n";
            at = first + 1;
            continue;
        }
        if (may_open_marker(bytes[first])) {
            m_without_errors.feed(bytes.substr(run, at - run));
            at = hold_line(bytes, at);
            run = at;
            continue;
        }
        const std::size_t feed = find_line_feed(bytes, first);
        if (feed == std::string_view::npos) {
            m_state = LineState::Plain;
            m_last_byte = bytes.back();
            at = size;
            break;
        }
        m_previous_end = bytes[feed - 1] == '\r' ? "\r\n" : "\n";
        at = feed + 1;
    }
    m_without_errors.feed(bytes.substr(run, at - run));
    m_base += size;
}

std::size_t MarkerScanner::continue_line(std::string_view bytes) {
    const std::size_t size = bytes.size();
    if (m_state == LineState::Blank) {
        std::size_t first = 0;
        while (first < size && is_blank_byte(bytes[first])) {
            ++first;
        }
        if (first < size && may_open_marker(bytes[first])) {
            m_state = LineState::Held;
            return hold_line(bytes, 0);
        }
        if (first == size && m_head.size() + size <= k_max_marker_line) {
            m_head.append(bytes);
            return size;
        }
        // A blank line, or one that is no marker: hashed as it comes from here on.
        m_last_byte = m_head.back();
        m_without_errors.feed(m_head);
        m_head.clear();
        m_state = LineState::Plain;
    }
    if (m_state == LineState::Plain) {
        const std::size_t feed = find_line_feed(bytes, 0);
        if (feed == std::string_view::npos) {
            m_without_errors.feed(bytes);
            m_last_byte = bytes.back();
            return size;
        }
        m_previous_end = (feed > 0 ? bytes[feed - 1] : m_last_byte) == '\r' ? "\r\n" : "\n";
        m_without_errors.feed(bytes.substr(0, feed + 1));
        m_state = LineState::Fresh;
        return feed + 1;
    }
    return hold_line(bytes, 0);
}

std::size_t MarkerScanner::hold_line(std::string_view bytes, std::size_t from) {
    if (m_state != LineState::HeldCut) {
        m_state = LineState::Held;
    }
    const std::size_t feed = find_line_feed(bytes, from);
    const std::size_t end = feed == std::string_view::npos ? bytes.size() : feed;
    hold(bytes.substr(from, end - from));
    if (feed == std::string_view::npos) {
        return bytes.size();
    }
    end_held_line(true, m_base + feed + 1);
    return feed + 1;
}

void MarkerScanner::hold(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    m_last_byte = bytes.back();
    if (m_state == LineState::Held) {
        const std::size_t room = k_max_marker_line - m_head.size();
        if (bytes.size() <= room) {
            m_head.append(bytes);
            return;
        }
        m_head.append(bytes.substr(0, room));
        bytes.remove_prefix(room);
        // Too long to be held: what it is was decided by its first bytes, all but an answered
        // line's mark, which is looked for in the rest as it streams past.
        m_state = LineState::HeldCut;
        m_cut_is_marker = parse_marker_line(m_head).has_value();
        m_cut_is_error = is_velk_error_line(m_head);
        m_cut_answered = false;
        if (!m_cut_is_error) {
            m_without_errors.feed(m_head);
        }
        m_cut_window = m_head.substr(m_head.size() - (k_answered_word.size() - 1));
        m_head = indentation_of(m_head);
    }
    if (!m_cut_is_error) {
        m_without_errors.feed(bytes);
    }
    if (m_cut_is_marker && !m_cut_answered) {
        const std::size_t keep = k_answered_word.size() - 1;
        std::string seam = m_cut_window;
        seam.append(bytes.substr(0, keep));
        m_cut_answered = seam.find(k_answered_word) != std::string::npos ||
                         bytes.find(k_answered_word) != std::string_view::npos;
        m_cut_window = bytes.size() >= keep
                           ? std::string(bytes.substr(bytes.size() - keep))
                           : seam.substr(seam.size() - std::min(seam.size(), keep));
    }
}

void MarkerScanner::end_held_line(bool has_feed, std::uint64_t end) {
    const std::string_view line_end = !has_feed ? "" : m_last_byte == '\r' ? "\r\n" : "\n";
    if (m_state == LineState::Held) {
        std::string_view text = m_head;
        text.remove_suffix(line_end.size() > 1 ? 1 : 0);
        if (is_velk_error_line(text)) {
            ++m_scan.error_lines;
        } else {
            m_without_errors.feed(m_head);
            m_without_errors.feed(has_feed ? "\n" : "");
        }
        if (auto marker = parse_marker_line(text)) {
            m_scan.markers.push_back({std::move(marker->question), false, indentation_of(text),
                                      m_line_start, end, line_end, m_previous_end});
        }
    } else {
        if (m_cut_is_error) {
            ++m_scan.error_lines;
        } else {
            m_without_errors.feed(has_feed ? "\n" : "");
        }
        if (m_cut_is_marker && !m_cut_answered) {
            m_scan.markers.push_back(
                {std::string(), true, m_head, m_line_start, end, line_end, m_previous_end});
        }
    }
    if (has_feed) {
        m_previous_end = line_end;
    }
    m_state = LineState::Fresh;
    m_head.clear();
}

MarkerScan MarkerScanner::finish() {
    if (!m_started) {
        m_started = true;
        const std::string start = std::move(m_start);
        scan_lines(start);
    }
    switch (m_state) {
        case LineState::Blank:
            m_without_errors.feed(m_head);
            break;
        case LineState::Held:
        case LineState::HeldCut:
            end_held_line(false, m_scan.size);
            break;
        case LineState::Fresh:
        case LineState::Plain:
            break;
    }
    m_state = LineState::Fresh;
    m_scan.valid_utf8 = m_utf8.finish();
    m_scan.hash = m_hash.value();
    m_scan.hash_without_error_lines = m_without_errors.value();
    return std::move(m_scan);
}

Result<MarkerScan, std::string> scan_marker_file(const std::filesystem::path& path) {
    MarkerScanner scanner;
    if (auto read = read_in_blocks(path, [&](std::string_view block) { scanner.feed(block); });
        !read) {
        return Unexpected(read.error());
    }
    MarkerScan scan = scanner.finish();
    if (!scan.valid_utf8) {
        return Unexpected(std::string(k_not_utf8));
    }
    return scan;
}

MarkerScan scan_marker_text(std::string_view text) {
    MarkerScanner scanner;
    scanner.feed(text);
    return scanner.finish();
}

}  // namespace velk::cli
