#include "cli/commands/watch_task.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "cli/console.hpp"
#include "cli/markers/marker.hpp"
#include "cli/style.hpp"
#include "core/text/utf8.hpp"
#include "core/text/visible_controls.hpp"

namespace velk::cli {

namespace {

using fmt::terminal_color;

constexpr std::chrono::seconds k_watch_question_timeout{30};

constexpr std::array<std::string_view, 30> k_watchable_extensions = {
    "c",   "h",   "sh",   "py",   "rb",   "js",   "ts",   "rs",   "go",   "kt",
    "md",  "pl",  "zsh",  "cpp",  "yml",  "cfg",  "ini",  "txt",  "sql",  "lua",
    "php", "ps1", "bash", "fish", "java", "yaml", "toml", "json", "conf", "swift"};

}  // namespace

bool is_watchable_path(const std::filesystem::path& path) {
    const std::string extension = path.filename().extension().string();
    if (extension.size() <= 1 || !core::is_valid_utf8(extension)) {
        return true;
    }
    const std::string_view name = std::string_view(extension).substr(1);
    for (const std::string_view candidate : k_watchable_extensions) {
        if (name == candidate) {
            return true;
        }
    }
    return false;
}

std::string watch_prompt(const std::filesystem::path& path, const std::string& question) {
    return fmt::format(
        "Responde SOLO con codigo ejecutable, sin explicaciones, sin markdown. Contexto: archivo "
        ".{}. Pregunta: {}",
        extension_text(path).value_or(""), question);
}

void process_marked_file(const std::filesystem::path& path, const std::string& content,
                         const EnvLookup& env,
                         const std::function<void(const platform::FileStamp&)>& landing) {
    // The name and the question come from the watched folder, which may be anyone's (a cloned
    // repository): shown, they must not steer the terminal.
    const std::string name = core::make_controls_visible(path.filename().string());
    const Painter out = Painter::for_stdout(env);
    const Painter err = Painter::for_stderr(env);
    const MarkerStep step = [&](const std::string& question) {
        print_to(stdout,
                 fmt::format("  {} {} → {}\n", out.paint(">>", look::fg(terminal_color::cyan)),
                             name, core::make_controls_visible(question)));
        MarkerOutcome outcome =
            ask_for_marker(watch_prompt(path, question), path, k_watch_question_timeout, env);
        if (outcome) {
            print_to(stdout,
                     fmt::format(
                         "  {} {} → {}\n", out.paint("OK", look::fg(terminal_color::green)), name,
                         out.paint("respuesta insertada", look::fg(terminal_color::green))));
        } else {
            print_marker_error(outcome.error(), err);
        }
        return outcome;
    };
    RewriteHooks hooks;
    hooks.landing = landing;
    (void)answer_markers(path, content, comment_prefix_for_path(path), err, step, hooks);
}

}  // namespace velk::cli
