#include "cli/commands/text_input.hpp"

#include <array>
#include <cerrno>
#include <deque>
#include <memory>
#include <string_view>

#include "core/text/utf8.hpp"
#include "platform/platform.hpp"

namespace velk::cli {

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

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

void drop_carriage_return(std::string& line) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
}

// Feeds every line of the file to `take`, chunk by chunk, and stops at the first line that is
// not UTF-8: the file is refused then, so reading on would only cost time. Line feeds never
// occur inside a multi-byte UTF-8 sequence, so checking each line on its own checks the file.
template <typename Take>
Result<void, std::string> for_each_line(std::FILE* file, Take&& take) {
    std::array<char, 64 * 1024> chunk{};
    std::string line;
    auto finish_line = [&](bool ended) {
        if (!core::is_valid_utf8(line)) {
            return false;
        }
        if (ended) {
            drop_carriage_return(line);
        }
        take(std::move(line));
        line.clear();
        return true;
    };
    errno = 0;
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
        std::string_view rest(chunk.data(), got);
        for (auto end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
            line.append(rest.substr(0, end));
            if (!finish_line(true)) {
                return Unexpected(std::string(k_not_utf8));
            }
            rest.remove_prefix(end + 1);
        }
        line.append(rest);
        if (got < chunk.size()) {
            break;
        }
    }
    if (std::ferror(file)) {
        return Unexpected(read_error());
    }
    if (!line.empty() && !finish_line(false)) {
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

Result<std::vector<std::string>, std::string> read_last_lines(const std::string& path,
                                                              std::uint64_t count) {
    auto file = open_for_reading(path);
    if (!file) {
        return Unexpected(file.error());
    }
    std::deque<std::string> kept;
    auto read = for_each_line(file->get(), [&](std::string line) {
        if (count == 0) {
            return;
        }
        if (kept.size() == count) {
            kept.pop_front();
        }
        kept.push_back(std::move(line));
    });
    if (!read) {
        return Unexpected(read.error());
    }
    return std::vector<std::string>(std::make_move_iterator(kept.begin()),
                                    std::make_move_iterator(kept.end()));
}

std::vector<std::string> read_first_lines(std::FILE* stream, std::uint64_t count) {
    std::vector<std::string> lines;
    std::string line;
    // Character by character, so that reading stops at the line feed that completes the last
    // wanted line and never waits for input beyond it.
    for (std::uint64_t taken = 0; taken < count;) {
        const int c = std::getc(stream);
        if (c == EOF) {
            if (!line.empty() && !std::ferror(stream) && core::is_valid_utf8(line)) {
                lines.push_back(std::move(line));
            }
            break;
        }
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        ++taken;
        if (core::is_valid_utf8(line)) {
            drop_carriage_return(line);
            lines.push_back(std::move(line));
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
