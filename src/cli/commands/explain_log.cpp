#include "cli/commands/explain_log.hpp"

#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "cli/commands/commands.hpp"
#include "cli/commands/text_input.hpp"
#include "cli/console.hpp"
#include "core/secrets/masking.hpp"

namespace velk::cli {

namespace {

std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += lines[i];
    }
    return text;
}

}  // namespace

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
    std::vector<std::string> taken;
    if (from_stdin) {
        taken = read_first_lines(stdin, lines);
    } else {
        auto read = read_last_lines(file, lines);
        if (!read) {
            print_to(stderr, fmt::format("Error leyendo archivo '{}': {}\n", file, read.error()));
            return;
        }
        taken = std::move(*read);
    }
    if (taken.empty()) {
        print_to(stderr, "No hay contenido para analizar.\n");
        return;
    }
    const std::string masked = core::mask_secrets(join_lines(taken));
    print_to(stdout, format_explain_log_report(from_stdin ? "stdin" : file, taken.size()));
    run_ask(OutputMode::normal(), explain_log_question(taken.size(), masked), false);
}

}  // namespace velk::cli
