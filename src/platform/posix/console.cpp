#include "platform/console.hpp"

#include <unistd.h>

#include <optional>
#include <string>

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

}  // namespace velk::platform
