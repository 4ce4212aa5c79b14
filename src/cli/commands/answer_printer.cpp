/*
 * Builds the user-facing text of an answer in memory, then routes it. The formatted answer goes to
 * standard output, the bare commands go to standard output or a file, and reports go to standard
 * error. A private line builder, Lines, collects styled lines through a Painter. Small section
 * helpers (banner, summary, suggestion) append to it in the order the formatted answer needs.
 * Every text that comes from the answer passes through make_controls_visible before it is added.
 */
#include "cli/commands/answer_printer.hpp"

#include <cstdio>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cli/console.hpp"
#include "core/text/visible_controls.hpp"
#include "core/wire/code_only.hpp"
#include "platform/file_replace.hpp"
#include "platform/files.hpp"

namespace velk::cli {

namespace {

using core::make_controls_visible;
using fmt::terminal_color;

// Collects output in one string; every method except blank and take ends its text with a line
// feed.
class Lines {
public:
    explicit Lines(const Painter& painter) : m_painter(painter) {}

    void blank() { m_text += '\n'; }
    void styled(std::string_view text, const Look& look) {
        m_text += m_painter.paint(text, look);
        m_text += '\n';
    }
    // A section label: the label styled, the colon plain.
    void label(std::string_view text, const Look& look) {
        m_text += m_painter.paint(text, look);
        m_text += ":\n";
    }
    void indented(std::string_view text, const Look& look = look::plain()) {
        m_text += "  ";
        styled(text, look);
    }
    // Prints nothing for an empty list, not even the title, so absent sections leave no blank
    // line. Items are made visible, but the title is not.
    void list(std::string_view title, terminal_color colour,
              const std::vector<std::string>& items) {
        if (items.empty()) {
            return;
        }
        blank();
        label(title, look::bold(colour));
        for (const auto& item : items) {
            m_text += "  ";
            m_text += m_painter.paint("-", look::fg(colour));
            m_text += ' ';
            m_text += make_controls_visible(item);
            m_text += '\n';
        }
    }
    // Only the "Riesgo:" label is dim; the level word takes the given colour.
    void risk_line(std::string_view level, terminal_color colour) {
        m_text += m_painter.paint("Riesgo:", look::dim());
        m_text += ' ';
        styled(level, look::fg(colour));
    }
    // Moves the text out, so it is meant to be called once per builder.
    std::string take() { return std::move(m_text); }

private:
    // Held by reference, so the Painter must outlive the builder.
    const Painter& m_painter;
    std::string m_text;
};

// Only High and Critical get a banner; any other level adds nothing here.
void banner(Lines& out, core::RiskLevel risk) {
    if (risk == core::RiskLevel::High) {
        out.styled("Riesgo: ALTO", look::bold(terminal_color::yellow));
        out.styled("El comando puede modificar o eliminar informacion critica.",
                   look::fg(terminal_color::yellow));
        out.styled("No ejecutes sin revision cuidadosa.", look::fg(terminal_color::yellow));
        out.blank();
    } else if (risk == core::RiskLevel::Critical) {
        out.styled("Riesgo: CRITICO", look::bold(terminal_color::red));
        out.styled("El comando solicitado puede causar dano irreversible.",
                   look::fg(terminal_color::red));
        out.styled("No ejecutes esto sin respaldo y validacion previa.",
                   look::fg(terminal_color::red));
        out.blank();
    }
}

void summary(Lines& out, std::string_view text) {
    out.label("Resumen", look::bold(terminal_color::white));
    out.indented(make_controls_visible(text));
}

void suggestion(Lines& out, const core::CommandSuggestion& command) {
    out.label("Comando sugerido", look::bold(terminal_color::green));
    out.indented(make_controls_visible(command.command), look::fg(terminal_color::bright_white));
    out.label("Explicacion", look::bold(terminal_color::white));
    out.indented(make_controls_visible(command.explanation));
    out.blank();
    if (command.requires_sudo) {
        out.indented("[Requiere sudo]", look::fg(terminal_color::yellow));
    }
    if (command.requires_admin) {
        out.indented("[Requiere permisos de Administrador]", look::fg(terminal_color::yellow));
    }
}

}  // namespace

std::string format_ask_response(const core::AskResponse& answer, const Painter& painter) {
    Lines out(painter);
    out.blank();
    out.styled("VELK", look::bold(terminal_color::cyan));
    out.blank();
    banner(out, answer.risk);
    summary(out, answer.summary);
    out.blank();
    // Each suggestion ends with a blank line before the sudo and admin tags, which are indented
    // under it.
    for (const auto& command : answer.commands) {
        suggestion(out, command);
    }
    // Low and Medium get a one-line risk mark at the end instead of a banner, and High and
    // Critical do not get it again.
    if (answer.risk == core::RiskLevel::Low) {
        out.risk_line("bajo", terminal_color::green);
    } else if (answer.risk == core::RiskLevel::Medium) {
        out.risk_line("medio", terminal_color::yellow);
    }
    out.list("Advertencias", terminal_color::yellow, answer.warnings);
    out.list("Validacion", terminal_color::blue, answer.validation_steps);
    out.list("Rollback", terminal_color::magenta, answer.rollback_steps);
    out.blank();
    return out.take();
}

std::string format_error_answer(const core::AskResponse& answer, const Painter& painter) {
    Lines out(painter);
    summary(out, answer.summary);
    out.list("Advertencias", terminal_color::yellow, answer.warnings);
    return out.take();
}

bool is_error_answer(const core::AskResponse& answer) {
    return answer.answer_type == "error";
}

std::optional<std::string> why_no_code(const core::AskResponse& answer) {
    if (is_error_answer(answer)) {
        // Example: warnings {"timeout", "retry"} gives "timeout"; with no warnings the summary is
        // used.
        return answer.warnings.empty() ? answer.summary : answer.warnings.front();
    }
    // Applies only when the answer has no commands and its summary equals the fixed empty-reply
    // text exactly.
    if (answer.commands.empty() && answer.summary == core::k_empty_reply_summary) {
        return std::string("the model sent no answer text");
    }
    return std::nullopt;
}

void print_ask_response(const core::AskResponse& answer, const EnvLookup& env) {
    print_to(stdout, format_ask_response(answer, Painter::for_stdout(env)));
}

// Example: commands "ls" and "pwd" give "ls\npwd". With no commands, the summary stands in.
std::string bare_command_text(const core::AskResponse& answer) {
    if (answer.commands.empty()) {
        return make_controls_visible(answer.summary);
    }
    std::string text = make_controls_visible(answer.commands.front().command);
    for (std::size_t i = 1; i < answer.commands.size(); ++i) {
        text += '\n';
        text += make_controls_visible(answer.commands[i].command);
    }
    return text;
}

std::string raw_output_text(const core::AskResponse& answer) {
    // Adds the one final line feed that the bare text leaves out.
    return bare_command_text(answer) + '\n';
}

std::string write_output_file(const core::AskResponse& answer, const std::string& path,
                              const Painter& painter) {
    // This content has no final line feed, so the byte count in the report is content.size()
    // exactly.
    const std::string content = bare_command_text(answer);
    // Replaced whole, so an interrupted write never leaves half of an answer behind.
    if (auto written =
            platform::write_file_atomically(platform::path_from_utf8(path), content, false);
        !written) {
        return fmt::format("{} No se pudo escribir '{}': {}\n", error_word(painter),
                           make_controls_visible(path), written.error());
    }
    // The second report line is indented by three dim-painted spaces under the "OK" word.
    return fmt::format("{} Archivo generado: {}\n{} {} bytes escritos\n", ok_word(painter),
                       make_controls_visible(path), painter.paint("   ", look::dim()),
                       content.size());
}

void write_output_file(const core::AskResponse& answer, const std::string& path,
                       const EnvLookup& env) {
    print_to(stderr, write_output_file(answer, path, Painter::for_stderr(env)));
}

}  // namespace velk::cli
