/*
 * Writes finished text to a console stream. Only a write to standard output that newly fails is
 * reported, on standard error, together with the system's reason.
 */
#include "cli/console.hpp"

#include <cerrno>

#include <fmt/format.h>

#include "cli/style.hpp"
#include "platform/console.hpp"
#include "platform/environment.hpp"
#include "platform/error_text.hpp"

namespace velk::cli {

void print_to(std::FILE* stream, std::string_view text) {
    // Taken before writing, so a stream already in error is not reported again; only the write
    // that first sets the flag is.
    const bool failed_before = std::ferror(stream) != 0;
    errno = 0;
    platform::write_text(stream, text);
    if (stream != stdout || failed_before || std::ferror(stream) == 0) {
        return;
    }
    const int reason = errno != 0 ? errno : EIO;
    const Painter err = Painter::for_stderr(platform::process_environment());
    platform::write_text(stderr, fmt::format("{} no se pudo escribir en la salida estandar: {}\n",
                                             error_word(err), platform::error_text(reason)));
}

}  // namespace velk::cli
