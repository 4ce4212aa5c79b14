/*
 * Decides which saved files watch handles, builds the prompt sent for one marker question, and
 * answers every marker in a file before rewriting it. A step closure prints a progress line for
 * each question, asks `ask_for_marker` and counts the successes. The rewrite hooks run
 * `wait_for_writers` before the file is replaced. The OK lines are printed only after
 * `answer_markers` reports `Written`, one for each counted answer.
 */
#include "cli/commands/watch_task.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <thread>

#include "cli/console.hpp"
#include "cli/markers/marker.hpp"
#include "cli/style.hpp"
#include "core/text/utf8.hpp"
#include "core/text/visible_controls.hpp"
#include "platform/files.hpp"
#include "platform/writer_probe.hpp"

namespace velk::cli {

namespace {

using fmt::terminal_color;

// Per-question limit passed to `ask_for_marker`, so one slow answer cannot hold up the whole file
// for long.
constexpr std::chrono::seconds k_watch_question_timeout{30};

// Extensions are stored without the dot and compared byte for byte. The declared size must not be
// smaller than the number of entries, or the array will not compile.
constexpr std::array<std::string_view, 30> k_watchable_extensions = {
    "c",   "h",   "sh",   "py",   "rb",   "js",   "ts",   "rs",   "go",   "kt",
    "md",  "pl",  "zsh",  "cpp",  "yml",  "cfg",  "ini",  "txt",  "sql",  "lua",
    "php", "ps1", "bash", "fish", "java", "yaml", "toml", "json", "conf", "swift"};

// How often a waiting answer looks whether the file's writer is done.
constexpr std::chrono::milliseconds k_writer_poll{100};

// Waits, at most `patience`, until no other program holds `path` open for writing: a file
// replaced under an open writer would take what it writes next into the old file, lost.
bool wait_for_writers(const std::filesystem::path& path, std::chrono::milliseconds patience) {
    // The deadline is taken on `steady_clock`, so a change to the wall clock neither shortens nor
    // stretches the wait. With zero patience the result is decided by the first check alone.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (platform::held_open_for_writing(path)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        // Each nap is capped at the time left. With 40 ms remaining it sleeps 40 ms, not 100, so
        // the deadline is never overshot by a whole poll.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(k_writer_poll, deadline - now));
    }
    return true;
}

}  // namespace

bool is_watchable_path(const std::filesystem::path& path) {
    // Only the last name is examined, so dots in folder names do not count. `.bashrc` has an empty
    // extension here and is accepted, and so is `notes.`, whose extension is just the dot.
    const std::string extension = path.filename().extension().string();
    if (extension.size() <= 1 || !core::is_valid_utf8(extension)) {
        return true;
    }
    // Drops the leading dot before the comparison. `main.CPP` gives `CPP`, which matches no entry,
    // so that file is skipped.
    const std::string_view name = std::string_view(extension).substr(1);
    for (const std::string_view candidate : k_watchable_extensions) {
        if (name == candidate) {
            return true;
        }
    }
    return false;
}

// When `extension_text` gives no value, the context names only the dot.
std::string watch_prompt(const std::filesystem::path& path, const std::string& question) {
    return fmt::format(
        "Responde SOLO con codigo ejecutable, sin explicaciones, sin markdown. Contexto: archivo "
        ".{}. Pregunta: {}",
        extension_text(path).value_or(""), question);
}

void process_marked_file(const std::filesystem::path& path, const MarkerScan& scan,
                         const EnvLookup& env,
                         const std::function<void(const LandedVersion&)>& landing,
                         std::chrono::milliseconds writer_patience) {
    // The name and the question come from the watched folder, which may be anyone's (a cloned
    // repository): shown, they must not steer the terminal.
    const std::string name = core::make_controls_visible(path.filename().string());
    // Two painters, one for each stream, so colour is decided separately for standard output and
    // standard error.
    const Painter out = Painter::for_stdout(env);
    const Painter err = Painter::for_stderr(env);
    // Incremented by the step closure, which captures it by reference, and read only after
    // `answer_markers` returns.
    std::size_t answered = 0;
    const MarkerStep step = [&](const std::string& question) {
        print_to(stdout,
                 fmt::format("  {} {} → {}\n", out.paint(">>", look::fg(terminal_color::cyan)),
                             name, core::make_controls_visible(question)));
        MarkerOutcome outcome =
            ask_for_marker(watch_prompt(path, question), path, k_watch_question_timeout, env);
        // A failed answer is reported here but still returned, leaving the step's caller to decide
        // what happens to that marker.
        if (outcome) {
            ++answered;
        } else {
            print_marker_error(outcome.error(), err);
        }
        return outcome;
    };
    RewriteHooks hooks;
    hooks.changed_meanwhile = "no se sobrescribe (se respondera lo guardado)";
    hooks.landing = landing;
    // Returning false stops the rewrite. The warning shows the whole path with its control
    // characters made visible, because the path comes from the watched folder.
    hooks.ready_to_write = [&] {
        if (wait_for_writers(path, writer_patience)) {
            return true;
        }
        print_to(stderr, fmt::format("  {} '{}' sigue abierto para escritura en otro programa; "
                                     "se descarta la respuesta.\n",
                                     warn_word(err), core::make_controls_visible(path.string())));
        return false;
    };
    // For any outcome other than `Written`, no OK line appears, even though progress lines were
    // already printed.
    if (answer_markers(path, scan, comment_prefix_for_path(path), err, step, hooks) !=
        RewriteOutcome::Written) {
        return;
    }
    const std::string landed =
        fmt::format("  {} {} → {}\n", out.paint("OK", look::fg(terminal_color::green)), name,
                    out.paint("respuesta insertada", look::fg(terminal_color::green)));
    // Prints the same line once for each successful answer. Three questions with one failure give
    // two OK lines.
    for (std::size_t i = 0; i < answered; ++i) {
        print_to(stdout, landed);
    }
}

}  // namespace velk::cli
