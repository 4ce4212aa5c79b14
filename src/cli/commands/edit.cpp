/*
 * Runs velk edit: creates the file if it is missing, opens it in an editor, then scans it for VELK
 * markers and answers each through velk-api, writing the answers back into the file. A per-file
 * checksum cache lets an unchanged reopen return early. The cache is updated only when no markers
 * are found, when the batch is declined, or after the answers are written. Confirmation is read
 * from standard input only for a file that existed before this run. Each question goes through
 * edit_step, whose outcome answer_markers uses to rewrite the file.
 */
#include "cli/commands/edit.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <utility>

#include "cli/commands/commands.hpp"
#include "cli/commands/text_input.hpp"
#include "cli/console.hpp"
#include "cli/markers/answer.hpp"
#include "cli/markers/edit_cache.hpp"
#include "cli/markers/marker.hpp"
#include "cli/markers/marker_scan.hpp"
#include "cli/style.hpp"
#include "core/host/host.hpp"
#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"
#include "core/text/visible_controls.hpp"
#include "core/wire/body_limit.hpp"
#include "platform/child_process.hpp"
#include "platform/console.hpp"
#include "platform/environment.hpp"
#include "platform/error_text.hpp"
#include "platform/file_replace.hpp"
#include "platform/files.hpp"
#include "platform/program_search.hpp"

namespace velk::cli {

namespace {

using core::make_controls_visible;
using fmt::terminal_color;

// Per-question limit handed to ask_for_marker for every marker.
constexpr std::chrono::seconds k_edit_question_timeout{45};

void print_error(const Painter& err, const std::string& text) {
    print_to(stderr, fmt::format("{} {}\n", error_word(err), text));
}

void print_velk_line(const Painter& out, const Look& word_look, std::string_view rest) {
    print_to(stdout, fmt::format("{}{}\n", out.paint("VELK:", word_look), rest));
}

// One line of standard input without its line feed; fails when it cannot be read or is not
// UTF-8. End of input is an empty answer.
Result<std::string, std::string> read_answer_line() {
    auto line = platform::read_input_line(stdin);
    if (!line) {
        return Unexpected(line.error());
    }
    // End of input gives an absent line, read as an empty answer; declines rejects it, so the
    // batch proceeds.
    if (!core::is_valid_utf8(line->value_or(""))) {
        return Unexpected(std::string(k_not_utf8));
    }
    return line->value_or("");
}

// Failed means the reason is already printed; the caller stops without touching the cache.
enum class Confirmation { Proceed, Cancelled, Failed };

// Lists the markers and, for a file that existed before, asks whether to go on.
Confirmation confirm(const std::vector<std::string>& questions, bool created, const Painter& out,
                     const Painter& err) {
    std::string list =
        fmt::format("\n{} {} marcador(es) VELK encontrado(s):\n",
                    out.paint("VELK:", look::fg(terminal_color::cyan)), questions.size());
    for (std::size_t i = 0; i < questions.size(); ++i) {
        list += fmt::format(
            "  {}. {}\n", i + 1,
            out.paint(make_controls_visible(questions[i]), look::fg(terminal_color::green)));
    }
    print_to(stdout, list + "\n");
    // A file created by this run is processed without asking.
    if (created) {
        return Confirmation::Proceed;
    }
    const std::string prompt =
        fmt::format("{} Procesar? [S/n]: ", out.paint(">>", look::fg(terminal_color::cyan)));
    std::fwrite(prompt.data(), 1, prompt.size(), stdout);
    // The prompt is flushed before reading so it shows. A flush failure is reported with the EIO
    // text, since no errno is read.
    if (std::fflush(stdout) != 0) {
        print_error(err, "No se pudo escribir la pregunta: " + platform::error_text(EIO));
        return Confirmation::Failed;
    }
    auto answer = read_answer_line();
    if (!answer) {
        print_error(err, "No se pudo leer la respuesta: " + answer.error());
        return Confirmation::Failed;
    }
    // Only "n" or "no", in any case and with surrounding white space ignored, cancels; anything
    // else, an empty line included, proceeds.
    return declines(*answer) ? Confirmation::Cancelled : Confirmation::Proceed;
}

// Prints the question to standard error, asks velk-api with the edit prompt, reports success or
// the marker error, and returns the outcome to answer_markers.
MarkerOutcome edit_step(const std::filesystem::path& path, const std::string& question,
                        const EnvLookup& env) {
    const Painter err = Painter::for_stderr(env);
    print_to(stderr, fmt::format("  {} {}\n", err.paint(">>", look::fg(terminal_color::cyan)),
                                 make_controls_visible(question)));
    MarkerOutcome outcome =
        ask_for_marker(edit_prompt(path, question), path, k_edit_question_timeout, env);
    if (outcome) {
        print_to(stderr, fmt::format("  {} respuesta insertada\n",
                                     err.paint("OK", look::fg(terminal_color::green))));
    } else {
        print_marker_error(outcome.error(), err);
    }
    return outcome;
}

}  // namespace

// Exact, case-sensitive match on the extension without its dot: "CPP" or "hpp" get the generic
// phrase.
std::string_view language_name_for_extension(std::string_view extension) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> k_languages{{
        {"c", "C"},
        {"h", "C"},
        {"py", "Python"},
        {"rs", "Rust"},
        {"go", "Go"},
        {"js", "JavaScript"},
        {"ts", "TypeScript"},
        {"rb", "Ruby"},
        {"sh", "Bash"},
        {"bash", "Bash"},
        {"cpp", "C++"},
        {"sql", "SQL"},
        {"lua", "Lua"},
        {"php", "PHP"},
        {"java", "Java"},
    }};
    for (const auto& [candidate, name] : k_languages) {
        if (extension == candidate) {
            return name;
        }
    }
    return "el lenguaje del archivo";
}

// A file without an extension gets the generic language phrase but is told its extension is .sh.
// For "notes", the prompt names "el lenguaje del archivo" and ".sh".
std::string edit_prompt(const std::filesystem::path& path, const std::string& question) {
    const auto extension = extension_text(path);
    return fmt::format(
        "Genera SOLO codigo {} puro. Sin wrappers, sin echo, sin explicaciones, sin markdown. "
        "Solo el codigo fuente que va directamente en el archivo .{}.\nSolicitud: {}",
        language_name_for_extension(extension.value_or("")), extension.value_or("sh"), question);
}

// Returns the first of the five found on PATH, or vi when none is found, so the later launch
// reports the failure.
std::string detect_editor(const EnvLookup& env) {
    for (const char* candidate : {"nano", "vim", "vi", "micro", "emacs"}) {
        if (platform::find_in_path(candidate, env)) {
            return candidate;
        }
    }
    return "vi";
}

// Precedence: the editor option, then EDITOR, then VISUAL, then detection.
std::string choose_editor(const std::optional<std::string>& option, const EnvLookup& env) {
    if (option) {
        return *option;
    }
    if (auto editor = core::env_text(env, "EDITOR")) {
        return *editor;
    }
    if (auto visual = core::env_text(env, "VISUAL")) {
        return *visual;
    }
    return detect_editor(env);
}

bool declines(std::string_view answer) {
    const std::string word = core::to_lower(core::trim_white_space(answer));
    return word == "n" || word == "no";
}

void run_edit(const std::string& file, const std::optional<std::string>& editor_option) {
    const EnvLookup env = platform::process_environment();
    const Painter out = Painter::for_stdout(env);
    const Painter err = Painter::for_stderr(env);
    const std::filesystem::path path = platform::path_from_utf8(file);
    const std::string shown = make_controls_visible(file);

    // Any status error, not only a missing path, marks the file as created, and it is then written
    // empty.
    std::error_code missing;
    (void)std::filesystem::status(path, missing);
    const bool created = static_cast<bool>(missing);
    if (created) {
        if (auto made = platform::write_file_atomically(path, "", false); !made) {
            print_error(err, fmt::format("No se pudo crear '{}': {}", shown, made.error()));
            return;
        }
    }
    // Checksum taken before editing and compared once the editor exits.
    const std::string before = file_checksum(path);

    const std::string editor = choose_editor(editor_option, env);
    print_velk_line(out, look::fg(terminal_color::cyan),
                    fmt::format(" Abriendo {} con {}...", shown,
                                out.paint(make_controls_visible(editor), look::dim())));
    // The editor receives the path as typed, not the converted filesystem path.
    auto exit = platform::run_on_terminal(editor, {file});
    if (!exit) {
        print_error(err, fmt::format("No se pudo abrir '{}': {}", make_controls_visible(editor),
                                     exit.error()));
        print_to(stderr, "Configura tu editor con: " + platform::editor_setting_hint() + "\n");
        return;
    }
    // A failing editor exit is only a warning; the file is still scanned.
    if (!exit->success) {
        print_to(stderr, fmt::format("{} Editor salio con codigo: {}\n", warn_word(err),
                                     exit->description));
    }

    auto scan = scan_marker_file(path);
    if (!scan) {
        print_error(err, fmt::format("No se pudo leer '{}': {}", shown, scan.error()));
        return;
    }
    // When the cache location is not a regular file, the cache is neither consulted nor written
    // this run.
    const bool use_cache = edit_cache_usable(path);
    if (!use_cache) {
        print_to(stderr, fmt::format("{} '{}' no es un archivo regular: se deja como esta y se "
                                     "sigue sin cache.\n",
                                     warn_word(err), edit_cache_path(path).string()));
    }
    const auto remember = [&](const std::string& checksum) {
        if (use_cache) {
            store_edit_cache(path, checksum);
        }
    };
    const std::string after = file_checksum(path);
    // Returns early only when the editor changed nothing and the cache agrees; a file left
    // unchanged but never processed is still scanned.
    if (after == before && use_cache && cached_checksum(path) == after) {
        print_velk_line(out, look::dim(), " Archivo sin cambios.");
        return;
    }
    std::vector<std::string> questions;
    for (const FoundMarker& marker : scan->markers) {
        // A marker whose question is too long is listed with the too-large text in place of its
        // question.
        questions.push_back(marker.too_long ? std::string(core::k_question_too_large)
                                            : marker.question);
    }
    if (questions.empty()) {
        print_velk_line(out, look::dim(), " Sin marcadores VELK nuevos.");
        // Remembered, so the next unchanged reopen returns early.
        remember(after);
        return;
    }
    switch (confirm(questions, created, out, err)) {
        case Confirmation::Proceed:
            break;
        case Confirmation::Cancelled:
            print_velk_line(out, look::dim(), " Cancelado.");
            // A declined batch is remembered too, so reopening without changes does not ask again.
            remember(after);
            return;
        case Confirmation::Failed:
            // After a failed prompt nothing is remembered, so the markers are offered again next
            // time.
            return;
    }
    print_velk_line(out, look::fg(terminal_color::cyan), " Procesando...");
    RewriteHooks hooks;
    hooks.changed_meanwhile = "no se escribio nada (ejecuta velk edit de nuevo)";
    // The comment prefix comes from the path, and each marker's question is answered by edit_step.
    const RewriteOutcome outcome = answer_markers(
        path, *scan, comment_prefix_for_path(path), err,
        [&](const std::string& question) { return edit_step(path, question, env); }, hooks);
    // Unless the answers are in the file, it still holds unanswered markers (saved elsewhere
    // meanwhile, or not written): the next edit must list them even when the file is closed
    // unchanged.
    if (outcome != RewriteOutcome::Written) {
        return;
    }
    const std::string stored = file_checksum(path);
    // An empty checksum is stored as "00", so a later empty checksum never matches the stored
    // value.
    remember(stored.empty() ? "00" : stored);
    print_velk_line(out, look::bold(terminal_color::green), " Listo.");
}

}  // namespace velk::cli
