#include "cli/commands/text_input.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/text/utf8.hpp"
#include "core/wire/body_limit.hpp"
#include "platform/error_text.hpp"
#include "platform/files.hpp"

namespace velk::cli {

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

constexpr std::size_t k_chunk_size = std::size_t{64} * 1024;

Result<FilePtr, std::string> open_for_reading(const std::string& path) {
    errno = 0;
    FilePtr file(platform::open_file(path, "rb"), &std::fclose);
    if (!file) {
        return Unexpected(platform::error_text(errno != 0 ? errno : ENOENT));
    }
    return file;
}

std::string read_error() {
    return platform::error_text(errno != 0 ? errno : EIO);
}

std::string too_large() {
    return std::string(core::k_question_too_large);
}

void drop_carriage_return(std::string& line) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
}

// The last lines of a stream, as one buffer of the lines of the window, each ended by a line
// feed, followed by the line being read. Lines that would make the joined text longer than the
// limit are not held but counted as lost: the oldest are dropped first, so lost lines are always
// the oldest of the window and the first to leave it. A lost line left in the window at the end
// means the text cannot fit.
class LastLines {
public:
    LastLines(std::uint64_t count, std::size_t max_bytes) : m_count(count), m_max(max_bytes) {}

    // Adds bytes of the line being read.
    void extend(std::string_view bytes) {
        m_in_line = m_in_line || !bytes.empty();
        if (m_count == 0 || m_line_lost) {
            return;
        }
        m_text.append(bytes);
        while (m_text.size() - m_start > m_max && m_held > 0) {
            pop_oldest();
            ++m_lost;
        }
        if (m_text.size() - m_start > m_max) {
            m_text.resize(m_line_start);
            m_line_lost = true;
        }
        compact();
    }

    // Ends the line being read; `at_feed` when a line feed ended it, which drops a carriage
    // return right before it.
    void end_line(bool at_feed) {
        m_in_line = false;
        if (m_count == 0) {
            return;
        }
        if (m_held + m_lost == m_count) {
            if (m_lost > 0) {
                --m_lost;
            } else {
                pop_oldest();
            }
        }
        if (m_line_lost) {
            m_line_lost = false;
            m_lost += m_held + 1;
            m_held = 0;
            m_text.clear();
            m_start = 0;
        } else {
            if (at_feed && m_text.size() > m_line_start && m_text.back() == '\r') {
                m_text.pop_back();
            }
            m_text.push_back('\n');
            ++m_held;
        }
        m_line_start = m_text.size();
    }

    // Ends the stream: a last line without a line feed is a line when it is not empty.
    Result<TakenLines, std::string> finish() && {
        if (m_in_line) {
            end_line(false);
        }
        if (m_lost > 0) {
            return Unexpected(too_large());
        }
        TakenLines taken{m_text.substr(m_start), m_held};
        if (!taken.text.empty()) {
            taken.text.pop_back();
        }
        return taken;
    }

private:
    void pop_oldest() {
        m_start = m_text.find('\n', m_start) + 1;
        --m_held;
    }

    // Moves the held text to the front once the dropped part outweighs it.
    void compact() {
        if (m_start > k_chunk_size && m_start > m_text.size() - m_start) {
            m_text.erase(0, m_start);
            m_line_start -= m_start;
            m_start = 0;
        }
    }

    std::uint64_t m_count;
    std::size_t m_max;
    std::string m_text;
    std::size_t m_start = 0;       // where the oldest held line begins
    std::size_t m_line_start = 0;  // where the line being read begins
    std::size_t m_held = 0;
    std::uint64_t m_lost = 0;
    bool m_line_lost = false;
    bool m_in_line = false;
};

// Feeds the stream to `lines` chunk by chunk, in one UTF-8 pass over its bytes, and stops at the
// first ill-formed sequence: the text is refused then, so reading on would only cost time. Line
// feeds never occur inside a multi-byte sequence, so the lines are found apart from the check.
Result<void, std::string> feed_lines(std::FILE* file, LastLines& lines) {
    std::array<char, k_chunk_size> chunk{};
    core::Utf8Validator validator;
    errno = 0;
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
        std::string_view rest(chunk.data(), got);
        if (!validator.feed(rest)) {
            return Unexpected(std::string(k_not_utf8));
        }
        for (const char* feed =
                 static_cast<const char*>(std::memchr(rest.data(), '\n', rest.size()));
             feed != nullptr;
             feed = static_cast<const char*>(std::memchr(rest.data(), '\n', rest.size()))) {
            const auto length = static_cast<std::size_t>(feed - rest.data());
            lines.extend(rest.substr(0, length));
            lines.end_line(true);
            rest.remove_prefix(length + 1);
        }
        lines.extend(rest);
        if (got < chunk.size()) {
            break;
        }
    }
    if (std::ferror(file)) {
        return Unexpected(read_error());
    }
    if (!validator.finish()) {
        return Unexpected(std::string(k_not_utf8));
    }
    return {};
}

}  // namespace

Result<std::string, std::string> read_text_file(const std::string& path) {
    auto text = platform::read_file_bytes(platform::path_from_utf8(path));
    if (text && !core::is_valid_utf8(*text)) {
        return Unexpected(std::string(k_not_utf8));
    }
    return text;
}

Result<std::string, std::string> read_text_file_up_to(const std::string& path,
                                                      std::size_t max_bytes) {
    auto file = open_for_reading(path);
    if (!file) {
        return Unexpected(file.error());
    }
    std::string text;
    std::array<char, k_chunk_size> chunk{};
    errno = 0;
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file->get());
        if (got > max_bytes - text.size()) {
            return Unexpected(too_large());
        }
        text.append(chunk.data(), got);
        if (got < chunk.size()) {
            break;
        }
    }
    if (std::ferror(file->get())) {
        return Unexpected(read_error());
    }
    if (!core::is_valid_utf8(text)) {
        return Unexpected(std::string(k_not_utf8));
    }
    return text;
}

Result<TakenLines, std::string> read_last_lines(const std::string& path, std::uint64_t count,
                                                std::size_t max_bytes) {
    auto file = open_for_reading(path);
    if (!file) {
        return Unexpected(file.error());
    }
    LastLines lines(count, max_bytes);
    if (auto read = feed_lines(file->get(), lines); !read) {
        return Unexpected(read.error());
    }
    return std::move(lines).finish();
}

Result<TakenLines, std::string> read_first_lines(std::FILE* stream, std::uint64_t count,
                                                 std::size_t max_bytes) {
    TakenLines lines;
    std::string line;
    // The size of the joined text once the line being read is taken as well.
    auto joined_size = [&] { return lines.text.size() + (lines.count > 0 ? 1 : 0) + line.size(); };
    auto take = [&] {
        if (lines.count > 0) {
            lines.text += '\n';
        }
        lines.text += line;
        ++lines.count;
    };
    // Character by character, so that reading stops at the line feed that completes the last
    // wanted line and never waits for input beyond it.
    for (std::uint64_t taken = 0; taken < count;) {
        const int c = std::getc(stream);
        if (c == EOF) {
            if (!line.empty() && !std::ferror(stream) && core::is_valid_utf8(line)) {
                take();
            }
            break;
        }
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
        }
        if (joined_size() > max_bytes) {
            return Unexpected(too_large());
        }
        if (c != '\n') {
            continue;
        }
        ++taken;
        if (core::is_valid_utf8(line)) {
            drop_carriage_return(line);
            take();
        }
        line.clear();
    }
    return lines;
}

std::size_t count_lines(const std::string& text) {
    std::size_t lines = 0;
    for (char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    if (!text.empty() && text.back() != '\n') {
        ++lines;
    }
    return lines;
}

}  // namespace velk::cli
