/*
 * Implements velk init. Without --apply it prints the shell's snippet with install steps. With
 * --apply it finds the start-up file the shell actually reads and leaves it alone when the
 * integration marker is already there. Otherwise it backs up an existing file to a .velk.bak copy
 * and appends the snippet atomically. startup_file_for resolves the target from ZDOTDIR or
 * XDG_CONFIG_HOME before falling back to the home folder. apply_integration then goes through
 * read, marker check, backup, folder creation and append in that order, stopping at the first
 * failure with a message on standard error. After a finished install, and also when the file was
 * already integrated, it warns if velk cannot be found on PATH.
 */
#include "cli/commands/init.hpp"

#include <cstdio>
#include <system_error>

#include "cli/commands/commands.hpp"
#include "cli/console.hpp"
#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"
#include "core/text/visible_controls.hpp"
#include "platform/environment.hpp"
#include "platform/file_replace.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/program_search.hpp"

namespace velk::cli {

namespace {

using fmt::terminal_color;

std::string init_header(const ShellIntegration& integration, const Painter& out) {
    return "\n" + out.paint("VELK Init", look::bold(terminal_color::cyan)) + "\n\n  " +
           out.paint("Shell:", look::dim()) + " " + std::string(integration.shell) + "\n\n";
}

std::string reload_hint(std::string_view startup_file, const Painter& out) {
    return out.paint("source", look::fg(terminal_color::yellow)) + " " + std::string(startup_file) +
           "\n";
}

// Creates the missing folders on the way to `file`. Fails with the system's error text.
Result<void, std::string> make_parent_dirs(const std::filesystem::path& file) {
    // create_directories reports failure through `error` instead of throwing. A path with no
    // parent skips the call, leaves `error` clear and succeeds.
    std::error_code error;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
    }
    if (error) {
        return Unexpected(error.message());
    }
    return {};
}

// The shells look velk up on PATH each time the key is pressed or an alias is used.
void warn_when_velk_is_not_on_path(const EnvLookup& env, const Painter& err) {
    if (!platform::find_in_path("velk", env)) {
        print_to(stderr, warn_word(err) +
                             " velk no esta en el PATH: el atajo y los alias no lo encontraran "
                             "hasta que agregues su carpeta al PATH.\n");
    }
}

// Checks for an earlier install, backs the file up and appends the snippet.
void apply_integration(const ShellIntegration& integration, const EnvLookup& env) {
    const Painter out = Painter::for_stdout(env);
    const Painter err = Painter::for_stderr(env);
    // A failure here already carries the full message, including the error word and the "nothing
    // was written" note, so it is printed as is.
    auto target = startup_file_for(integration, env, platform::user_profile_dir(env), err);
    if (!target) {
        print_to(stderr, target.error());
        return;
    }
    const std::filesystem::path& path = target->path;
    const std::string& shown = target->shown;

    std::error_code error;
    // This overload of exists does not throw. When the check itself fails it returns false, and
    // the run goes on as for a missing file: no read and no backup, straight to the append.
    if (std::filesystem::exists(path, error)) {
        auto content = platform::read_file_bytes(path);
        if (!content) {
            print_to(stderr,
                     error_word(err) + " No se pudo leer " + shown + ": " + content.error() + "\n");
            return;
        }
        // Nothing is written then, so the backup keeps the file as it was before velk.
        if (content->find(k_integration_marker) != std::string::npos) {
            print_to(stdout, "  " + out.paint("Info:", look::fg(terminal_color::yellow)) +
                                 " VELK ya esta integrado en " + shown +
                                 "\n  Elimina el bloque manualmente si quieres reinstalar.\n");
            warn_when_velk_is_not_on_path(env, err);
            return;
        }
        // The backup sits beside the original with ".velk.bak" appended, for example .zshrc gives
        // .zshrc.velk.bak. It is made before any change, and a failed copy stops the run with the
        // file untouched.
        std::filesystem::path backup = path;
        backup += ".velk.bak";
        if (auto copied = platform::copy_file_atomically(path, backup); !copied) {
            print_to(stderr,
                     error_word(err) + " No se pudo crear backup: " + copied.error() + "\n");
            return;
        }
        print_to(stdout, "  " + out.paint("Backup:", look::dim()) + " " +
                             out.paint(core::path_text(backup), look::fg(terminal_color::green)) +
                             "\n");
    }
    // Appended, not rewritten: an interrupted run leaves the old file whole, and a link stays a
    // link. A new fish user has no conf.d yet; its folders get the user's usual permissions.
    auto written = make_parent_dirs(path);
    // The append runs only when the folders exist. Either failure ends up in `written` and is
    // reported once below.
    if (written) {
        // The leading newline keeps the snippet off the last line of a file that does not end in a
        // line feed.
        written = platform::append_file_atomically(path, "\n" + std::string(integration.snippet));
    }
    if (!written) {
        print_to(stderr,
                 error_word(err) + " No se pudo escribir " + shown + ": " + written.error() + "\n");
        print_to(stdout, "\n");
        return;
    }
    print_to(stdout, "  " + ok_word(out) + " Integración añadida a " + shown +
                         "\n\n  Recarga con: " + reload_hint(shown, out) +
                         "  O abre una nueva terminal.\n\n");
    warn_when_velk_is_not_on_path(env, err);
}

}  // namespace

std::string init_instructions_text(const ShellIntegration& integration, const Painter& out) {
    std::string rule;
    // The rule is fifty box-drawing horizontal lines, built by repetition because each one is a
    // multi-byte UTF-8 sequence that std::string(count, char) cannot repeat.
    for (int i = 0; i < 50; ++i) {
        rule += "\u2500";
    }
    const std::string file(integration.startup_file);
    std::string text = init_header(integration, out);
    text +=
        out.paint("Agrega esto a tu archivo de configuracion:", look::bold(terminal_color::white)) +
        "\n";
    text += out.paint(rule, look::dim()) + "\n";
    // The snippet is trimmed only for display. The --apply path appends it untrimmed after a
    // newline.
    text += std::string(core::trim_white_space(integration.snippet)) + "\n";
    text += out.paint(rule, look::dim()) + "\n\n";
    text += out.paint("Uso", look::bold(terminal_color::white)) + ":\n";
    text += "   1. Copia el bloque anterior a " + out.paint(file, look::fg(terminal_color::green)) +
            "\n";
    text += "  2. Recarga: " + reload_hint(file, out);
    text += "  3. Escribe: " +
            out.paint("# VELK: tu pregunta", look::fg(terminal_color::bright_white)) +
            " y presiona " + out.paint("Ctrl+X Ctrl+A", look::fg(terminal_color::yellow)) + "\n";
    text += "\nO aplica automaticamente:\n";
    text += "  " + out.paint("velk", look::fg(terminal_color::green)) + " init " +
            std::string(integration.shell) + " " +
            out.paint("--apply", look::fg(terminal_color::yellow)) + "\n";
    text += "\n" + out.paint("[EXPERIMENTAL] Esta funcionalidad esta en desarrollo.", look::dim()) +
            "\n\n";
    return text;
}

Result<StartupFile, std::string> startup_file_for(const ShellIntegration& integration,
                                                  const EnvLookup& env,
                                                  const std::optional<std::filesystem::path>& home,
                                                  const Painter& err) {
    // substr(2) relies on every table entry starting with "~/". For example, "~/.zshrc" leaves
    // ".zshrc".
    const std::string_view rest = integration.startup_file.substr(2);  // after "~/"
    // A shell pointed elsewhere reads only the file there, so that is the one to write.
    const auto redirected = [&](const char* variable,
                                std::string_view below) -> std::optional<std::filesystem::path> {
        // Unset, empty and relative values all give no redirection, so the home-folder path below
        // is used instead.
        auto value = env(variable);
        if (!value || value->empty()) {
            return std::nullopt;
        }
        std::filesystem::path base(*value);
        return base.is_absolute() ? std::optional(base / below) : std::nullopt;
    };
    std::optional<std::filesystem::path> elsewhere;
    if (integration.shell == "zsh") {
        elsewhere = redirected("ZDOTDIR", rest);
    } else if (integration.shell == "fish") {
        // This drops the first path component of `rest`, for example "a/b/c" keeps "b/c", so the
        // remainder lands under XDG_CONFIG_HOME in place of that first component. If `rest` has no
        // '/', find gives npos, npos + 1 wraps to 0, and the whole of `rest` is kept.
        elsewhere = redirected("XDG_CONFIG_HOME", rest.substr(rest.find('/') + 1));
    }
    if (elsewhere) {
        // A redirected target is named by its real path, made visible because it came from the
        // environment. The home fallback is named by the table's own "~/..." text.
        return StartupFile{*elsewhere, core::make_controls_visible(core::path_text(*elsewhere))};
    }
    // The home folder is needed only for the fallback, so a shell redirected by its variable can
    // still be installed when `home` is absent.
    if (!home) {
        return Unexpected(error_word(err) + " No se pudo determinar la carpeta personal (HOME); " +
                          "no se escribio nada.\n");
    }
    return StartupFile{*home / rest, std::string(integration.startup_file)};
}

void init_command(const ShellIntegration& integration, bool apply, const EnvLookup& env) {
    if (!apply) {
        print_to(stdout, init_instructions_text(integration, Painter::for_stdout(env)));
        return;
    }
    // With --apply only the header is printed, not the instructions, before the file work starts.
    print_to(stdout, init_header(integration, Painter::for_stdout(env)));
    apply_integration(integration, env);
}

void init_for_shell(const std::string& shell, bool apply) {
    const EnvLookup env = platform::process_environment();
    // An unknown shell name prints the supported list instead, with the name made visible because
    // it is user input.
    if (auto integration = shell_integration(shell)) {
        init_command(*integration, apply, env);
        return;
    }
    print_to(stderr, error_word(Painter::for_stderr(env)) + " Shell '" +
                         core::make_controls_visible(shell) +
                         "' no soportado.\nShells disponibles: bash, zsh, fish\n");
}

}  // namespace velk::cli
