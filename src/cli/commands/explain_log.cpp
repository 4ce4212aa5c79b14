/*
 * Implements velk explain-log. It reads up to `lines` lines, from the end of the file or from the
 * start of standard input when the name is "-", masks secrets in them, wraps them in a fixed
 * analysis question and sends that through run_ask. Both reads are capped at the request body
 * limit. The finished question is checked against that limit again, because the wrapper text and
 * the masking can make it longer. Read errors, empty input and an oversized question are reported
 * on standard error, and each stops the command before anything is sent.
 */
#include "cli/commands/explain_log.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "cli/commands/commands.hpp"
#include "cli/commands/text_input.hpp"
#include "cli/console.hpp"
#include "core/secrets/masking.hpp"
#include "core/text/visible_controls.hpp"
#include "core/wire/body_limit.hpp"
#include "platform/console.hpp"

namespace velk::cli {

std::string explain_log_question(std::size_t line_count, const std::string& masked_text) {
    return fmt::format(
        "Analiza este log y explica:\n"
        "- Que esta pasando\n"
        "- Si hay errores, cuales son y como solucionarlos\n"
        "- Si hay advertencias importantes\n"
        "- Sugerencias de accion\n"
        "\n"
        "LOG ({} lineas):\n"
        "```\n"
        "{}\n"
        "```",
        line_count, masked_text);
}

std::string format_explain_log_report(const std::string& name, std::size_t line_count) {
    return fmt::format(
        "\nVELK Explain-Log\n\n"
        "Archivo:  {}\n"
        "Lineas:   {}\n"
        "Secretos: redactados antes de enviar\n\n",
        name, line_count);
}

void run_explain_log(const std::string& file, unsigned long long lines) {
    const bool from_stdin = file == "-";
    // Messages name standard input as "stdin". A file name is made visible first, since it comes
    // from the user and can hold control characters.
    const std::string name = from_stdin ? "stdin" : core::make_controls_visible(file);
    if (from_stdin && platform::is_terminal(stdin)) {
        // Otherwise a user who forgot the file or the pipe sees nothing but a waiting cursor.
        print_to(stderr, fmt::format("Leyendo el log de la entrada estandar (hasta {} lineas); "
                                     "termina con {}.\n",
                                     lines, platform::end_of_input_keys()));
    }
    auto taken = from_stdin ? read_first_lines(stdin, lines, core::k_request_body_limit)
                            : read_last_lines(file, lines, core::k_request_body_limit);
    if (!taken) {
        print_to(stderr, fmt::format("Error leyendo archivo '{}': {}\n", name, taken.error()));
        return;
    }
    // A count of zero means there is nothing to analyse, so an empty file or empty input produces
    // no request.
    if (taken->count == 0) {
        print_to(stderr, "No hay contenido para analizar.\n");
        return;
    }
    const std::string question =
        explain_log_question(taken->count, core::mask_secrets(taken->text));
    // The read cap covers only the log text. The fixed template around it can push the total over
    // the limit, for example when the text alone is already at the limit.
    if (question.size() > core::k_request_body_limit) {
        print_to(stderr,
                 fmt::format("Error leyendo archivo '{}': {}\n", name, core::k_question_too_large));
        return;
    }
    print_to(stdout, format_explain_log_report(name, taken->count));
    // The dialect flag is fixed to false here rather than detected from the host as explain does.
    run_ask(OutputMode::normal(), question, false);
}

}  // namespace velk::cli
