// velk login: stores the bearer token that velk-api's optional gate accepts, in credentials.toml
// beside the configuration.

#include <cstdio>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "cli/commands/commands.hpp"
#include "cli/console.hpp"
#include "core/config/credentials.hpp"
#include "core/secrets/masking.hpp"
#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"
#include "core/text/visible_controls.hpp"
#include "platform/environment.hpp"
#include "platform/signals.hpp"

namespace velk::cli {

namespace {

constexpr std::size_t k_min_token_bytes = 8;
// No token is anywhere near this long; a longer line is refused before it can exhaust memory.
constexpr std::size_t k_max_line_bytes = std::size_t{64} * 1024;

enum class LineError { Unreadable, TooLong };

// One line of standard input up to its line feed (dropped); at the end of the input whatever
// came before it, possibly nothing. Fails when the stream fails, or as soon as the line is
// longer than k_max_line_bytes (nothing after that is read).
Result<std::string, LineError> read_input_line() {
    std::string line;
    for (;;) {
        if (line.size() > k_max_line_bytes) {
            return Unexpected(LineError::TooLong);
        }
        const int c = std::fgetc(stdin);
        if (c == EOF) {
            if (std::ferror(stdin)) {
                return Unexpected(LineError::Unreadable);
            }
            return line;
        }
        if (c == '\n') {
            return line;
        }
        line += static_cast<char>(c);
    }
}

// The token typed at the prompt, trimmed; absent (after saying why) when it cannot be had.
std::optional<std::string> prompt_for_token() {
    std::fputs("VELK Token: ", stdout);
    if (std::fflush(stdout) != 0) {
        print_to(stderr, "Error leyendo el token: no se pudo escribir la pregunta.\n");
        return std::nullopt;
    }
    auto line = [] {
        // Typed unseen, so the token stays off the screen and out of the scrollback; the line
        // end typed is not shown either, so the line is ended here.
        const platform::HiddenInput hidden;
        auto typed = read_input_line();
        if (hidden.active()) {
            print_to(stdout, "\n");
        }
        return typed;
    }();
    if (!line) {
        print_to(stderr, line.error() == LineError::TooLong
                             ? "Error leyendo el token: la linea supera 64 KiB.\n"
                             : "Error leyendo el token: no se pudo leer la entrada.\n");
        return std::nullopt;
    }
    if (!core::is_valid_utf8(*line)) {
        print_to(stderr, "Error leyendo el token: la entrada no es texto UTF-8 valido.\n");
        return std::nullopt;
    }
    return std::string(core::trim_white_space(*line));
}

}  // namespace

void run_login(const std::optional<std::string>& given) {
    std::string token;
    if (given) {
        token = *given;  // as typed: not trimmed, possibly empty
    } else {
        auto typed = prompt_for_token();
        if (!typed) {
            return;
        }
        if (typed->empty()) {
            print_to(stderr,
                     "Token vacio. Uso: velk login --token <tu_token>\n"
                     "\n"
                     "Device login todavia no implementado.\n"
                     "Usa: velk login --token <token>\n");
            return;
        }
        token = std::move(*typed);
    }
    if (token.size() < k_min_token_bytes) {
        print_to(stderr, "Token demasiado corto. Verifica tu token.\n");
        return;
    }
    auto saved = core::save_credentials(token, platform::process_environment());
    if (!saved) {
        print_to(stderr, "Error guardando credenciales: " + saved.error() + "\n");
        return;
    }
    print_to(stdout, "\nVELK Login\n\nToken guardado: " +
                         core::make_controls_visible(core::mask_value(token)) +
                         "\nArchivo:        " + *saved + "\n\nAutenticacion exitosa.\n");
}

}  // namespace velk::cli
