#include "platform/console.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <optional>
#include <string>

#include "platform/error_text.hpp"

namespace velk::platform {

void set_console_utf8() {}

void write_text(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

bool is_terminal(std::FILE* stream) {
    return stream != nullptr && isatty(fileno(stream)) == 1;
}

bool interprets_escape_codes(std::FILE* stream) {
    return is_terminal(stream);
}

bool terminal_moves_cursor(std::FILE* stream, const EnvLookup& env) {
    const std::optional<std::string> term = env("TERM");
    return interprets_escape_codes(stream) && term && !term->empty() && *term != "dumb";
}

bool in_terminal_foreground(std::FILE* stream) {
    if (!is_terminal(stream)) {
        return true;
    }
    const pid_t foreground = tcgetpgrp(fileno(stream));
    return foreground == -1 || foreground == getpgrp();
}

bool terminal_shows_utf8(const EnvLookup& env) {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const std::optional<std::string> value = env(name);
        if (!value || value->empty()) {
            continue;
        }
        // "xx_YY.UTF-8@modifier": the character set is what follows the dot, in any case, with
        // or without its dash.
        std::string charset = value->substr(std::min(value->find('.') + 1, value->size()));
        charset = charset.substr(0, charset.find('@'));
        std::transform(charset.begin(), charset.end(), charset.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return value->find('.') != std::string::npos && (charset == "utf-8" || charset == "utf8");
    }
    return false;
}

std::string_view end_of_input_keys() {
    return "Ctrl+D";
}

Result<std::optional<std::string>, std::string> read_input_line(std::FILE* stream) {
    std::string line;
    std::array<char, 256> chunk{};
    bool any = false;
    while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), stream) != nullptr) {
        any = true;
        line += chunk.data();
        if (line.ends_with('\n')) {
            line.pop_back();
            return std::optional(std::move(line));
        }
    }
    if (std::ferror(stream)) {
        return Unexpected(error_text(EIO));
    }
    return any ? std::optional(std::move(line)) : std::nullopt;
}

}  // namespace velk::platform
