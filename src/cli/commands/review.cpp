#include "cli/commands/review.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "cli/commands/commands.hpp"
#include "cli/commands/text_input.hpp"
#include "cli/console.hpp"
#include "core/secrets/masking.hpp"
#include "core/text/visible_controls.hpp"
#include "core/wire/body_limit.hpp"
#include "platform/environment.hpp"

namespace velk::cli {

std::string review_question(const std::string& prompt, const std::string& file,
                            const std::string& masked_text) {
    return fmt::format("{}\n\nArchivo: {} ({} lineas):\n```\n{}\n```", prompt, file,
                       count_lines(masked_text), masked_text);
}

std::string format_review_report(const std::string& file, std::size_t line_count,
                                 const std::string& prompt, const Painter& painter) {
    return fmt::format("\n{}\n\n  {} {}\n  {} {}\n  {} redactados antes de enviar\n  {} {}\n\n",
                       painter.paint("VELK Review", look::bold(fmt::terminal_color::cyan)),
                       painter.paint("Archivo:", look::dim()), core::make_controls_visible(file),
                       painter.paint("Lineas:", look::dim()), line_count,
                       painter.paint("Secretos:", look::dim()),
                       painter.paint("Prompt:", look::dim()), core::make_controls_visible(prompt));
}

void run_review(const std::string& file, const std::string& prompt,
                const std::optional<std::string>& output) {
    const Painter err = Painter::for_stderr(platform::process_environment());
    auto refuse = [&](std::string_view reason) {
        print_to(stderr, fmt::format("{} No se pudo leer '{}': {}\n", error_word(err),
                                     core::make_controls_visible(file), reason));
    };
    auto content = read_text_file_up_to(file, core::k_request_body_limit);
    if (!content) {
        refuse(content.error());
        return;
    }
    const std::string masked = core::mask_secrets(*content);
    const std::string question = review_question(prompt, file, masked);
    if (question.size() > core::k_request_body_limit) {
        refuse(core::k_question_too_large);
        return;
    }
    print_to(stderr, format_review_report(file, count_lines(masked), prompt, err));
    run_ask(output ? OutputMode::file(*output) : OutputMode::normal(), question, false);
}

}  // namespace velk::cli
