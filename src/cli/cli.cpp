#include "cli/cli.hpp"

#include <CLI/CLI.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/version.hpp"
#include "cli/cli_texts.hpp"
#include "cli/cli_tree.hpp"
#include "cli/commands/config.hpp"
#include "cli/console.hpp"
#include "cli/count_arg.hpp"
#include "cli/help_formatter.hpp"
#include "cli/inline_values.hpp"
#include "cli/refusal.hpp"
#include "cli/suggest.hpp"
#include "core/text/utf8.hpp"

namespace velk::cli {

namespace {

enum class ArgForm { Positional, Option, Flag, Count };

struct ArgSpec {
    std::string_view command;  // the subcommand path, "config set" for a nested one
    std::string_view id;
    ArgForm form;
    std::string_view short_name;
    std::string_view long_name;
    std::string_view value_name;
    std::string_view default_value;
    bool required;
    std::string_view help;
};

struct CommandSpec {
    std::string_view path;
    std::string_view about;
    std::string_view long_about;  // empty: the long help shows the about
};

constexpr std::array<CommandSpec, 20> k_commands{{
    {"ask", "Pregunta algo en lenguaje natural", k_long_about_ask},
    {"cmd", "Pide un comando específico", k_long_about_cmd},
    {"explain", "Explica un comando", k_long_about_explain},
    {"explain-log", "Explica un archivo de log", k_long_about_explain_log},
    {"powershell", "Consulta especifica para PowerShell", k_long_about_powershell},
    {"doctor", "Diagnostico del entorno", k_long_about_doctor},
    {"edit", "Abre archivo en editor y procesa marcadores VELK al guardar", k_long_about_edit},
    {"review", "Analiza un archivo con un prompt especifico", k_long_about_review},
    {"status", "Estado del servicio VELK", k_long_about_status},
    {"login", "Autenticacion con token", k_long_about_login},
    {"init", "Integracion inline para shells", k_long_about_init},
    {"completions", "Genera script de autocompletado para tu shell", k_long_about_completions},
    {"config", "Gestion de configuracion", k_long_about_config},
    {"provider", "Gestion de proveedores", k_long_about_provider},
    {"watch", "Monitorea archivos para asistencia inline en cualquier editor", k_long_about_watch},
    {"config show", "Muestra la configuración actual", {}},
    {"config path", "Muestra la ruta del archivo de configuración", {}},
    {"config set", "Establece un valor de configuración", {}},
    {"provider list", "Lista proveedores configurados", {}},
    {"provider test", "Prueba conectividad del proveedor activo", {}},
}};

constexpr std::array<ArgSpec, 23> k_arguments{{
    {"ask", "message", ArgForm::Positional, "", "", "MESSAGE", "", true,
     "Tu pregunta en lenguaje natural"},
    {"ask", "raw", ArgForm::Flag, "", "raw", "", "", false,
     "Solo output: codigo/comandos sin formato ni explicacion"},
    {"ask", "output", ArgForm::Option, "o", "output", "OUTPUT", "", false,
     "Escribir output directo a un archivo"},
    {"cmd", "message", ArgForm::Positional, "", "", "MESSAGE", "", true,
     "Descripcion de lo que necesitas hacer"},
    {"cmd", "raw", ArgForm::Flag, "", "raw", "", "", false,
     "Solo output: codigo/comandos sin formato"},
    {"cmd", "output", ArgForm::Option, "o", "output", "OUTPUT", "", false,
     "Escribir output directo a un archivo"},
    {"explain", "command", ArgForm::Positional, "", "", "COMMAND", "", true,
     "El comando a explicar"},
    {"explain-log", "file", ArgForm::Positional, "", "", "FILE", "-", false,
     "Ruta al archivo de log (o - para stdin)"},
    {"explain-log", "lines", ArgForm::Count, "l", "lines", "LINES", "50", false,
     "Numero maximo de lineas a enviar"},
    {"powershell", "message", ArgForm::Positional, "", "", "MESSAGE", "", true,
     "Tu pregunta para PowerShell"},
    {"edit", "file", ArgForm::Positional, "", "", "FILE", "", true,
     "Archivo a editar (se crea si no existe)"},
    {"edit", "editor", ArgForm::Option, "", "editor", "EDITOR", "", false,
     "Editor a usar (default: $EDITOR o nano/vim/vi)"},
    {"review", "file", ArgForm::Positional, "", "", "FILE", "", true, "Ruta al archivo a analizar"},
    {"review", "prompt", ArgForm::Positional, "", "", "PROMPT", "", true,
     "Pregunta o instruccion sobre el archivo"},
    {"review", "output", ArgForm::Option, "o", "output", "OUTPUT", "", false,
     "Escribir output a un archivo"},
    {"login", "token", ArgForm::Option, "", "token", "TOKEN", "", false, "Token de autenticacion"},
    {"init", "shell", ArgForm::Positional, "", "", "SHELL", "", true,
     "Shell objetivo: bash, zsh, fish"},
    {"init", "apply", ArgForm::Flag, "", "apply", "", "", false,
     "Aplicar automaticamente al archivo de config del shell"},
    {"completions", "shell", ArgForm::Positional, "", "", "SHELL", "", true,
     "Shell: bash, zsh, fish, powershell"},
    {"config set", "key", ArgForm::Positional, "", "", "KEY", "", true,
     "Clave (ej: provider, ollama.endpoint)"},
    {"config set", "value", ArgForm::Positional, "", "", "VALUE", "", true, "Valor"},
    {"watch", "path", ArgForm::Positional, "", "", "PATH", "", true,
     "Directorio o archivo a monitorear"},
    {"watch", "recursive", ArgForm::Flag, "r", "recursive", "", "", false,
     "Monitorear subdirectorios recursivamente"},
}};

CLI::App& command_at(CLI::App& root, std::string_view path) {
    CLI::App* app = &root;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find(' ', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        app = app->get_subcommand(std::string(path.substr(start, end - start)));
        start = end + 1;
    }
    return *app;
}

CLI::Validator count_validator() {
    // An empty description keeps the value name alone in help and usage.
    return CLI::Validator(
        [](std::string& value) {
            auto count = parse_count(value);
            return count ? std::string() : count.error();
        },
        "");
}

void add_argument(CLI::App& command, const ArgSpec& spec) {
    CLI::Option* opt = nullptr;
    const std::string help(spec.help);
    if (spec.form == ArgForm::Positional) {
        opt = command.add_option(std::string(spec.id), help);
    } else {
        std::string names;
        if (!spec.short_name.empty()) {
            names = "-" + std::string(spec.short_name) + ",";
        }
        names += "--" + std::string(spec.long_name);
        opt = spec.form == ArgForm::Flag ? command.add_flag(names, help)->disable_flag_override()
                                         : command.add_option(names, help);
    }
    opt->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    if (!spec.value_name.empty()) {
        opt->type_name(std::string(spec.value_name));
    }
    if (spec.required) {
        opt->required();
    }
    if (spec.form == ArgForm::Count) {
        opt->check(count_validator());
    }
    if (!spec.default_value.empty()) {
        opt->default_str(std::string(spec.default_value));
    }
}

void add_help_subcommand(CLI::App& command) {
    // The names after `help` are read from its extras: CLI11 2.1 splits a positional list
    // between this command and its siblings.
    command.add_subcommand(k_help_subcommand, k_help_subcommand_about)->allow_extras();
}

// The command named by the words after `help`, looked up from the command that owns it.
Result<const CLI::App*, Refusal> help_target(const CLI::App& help) {
    const CLI::App* target = help.get_parent();
    for (const auto& name : help.remaining(false)) {
        const CLI::App* next = subcommand_named(*target, name);
        if (next == nullptr) {
            return Unexpected(unrecognized_subcommand(*target, name));
        }
        target = next;
    }
    return target;
}

// Reads the parse results of one subcommand by argument id.
class Fields {
public:
    explicit Fields(const CLI::App& app) : m_app(app) {}

    std::string text(const std::string& id) {
        const CLI::Option* opt = m_app.get_option_no_throw(id);
        if (opt == nullptr || (opt->count() == 0 && opt->get_default_str().empty())) {
            fail("the following required argument was not provided: " + id);
            return {};
        }
        return opt->as<std::string>();
    }

    bool flag(const std::string& id) {
        const CLI::Option* opt = m_app.get_option_no_throw("--" + id);
        return opt != nullptr && opt->count() > 0;
    }

    std::optional<std::string> optional_text(const std::string& id) {
        const CLI::Option* opt = m_app.get_option_no_throw("--" + id);
        if (opt == nullptr || opt->count() == 0) {
            return std::nullopt;
        }
        return opt->as<std::string>();
    }

    std::uint64_t count(const std::string& id) {
        auto value = parse_count(text_of_option(id));
        if (!value) {
            fail("invalid value for '--" + id + "': " + value.error());
            return 0;
        }
        return *value;
    }

    const std::optional<std::string>& failure() const { return m_failure; }

private:
    std::string text_of_option(const std::string& id) {
        const CLI::Option* opt = m_app.get_option_no_throw("--" + id);
        return opt == nullptr ? std::string() : opt->as<std::string>();
    }

    void fail(std::string message) {
        if (!m_failure) {
            m_failure = std::move(message);
        }
    }

    const CLI::App& m_app;
    std::optional<std::string> m_failure;
};

std::optional<Commands> command_from(const std::string& name, Fields& f) {
    if (name == "ask") {
        return Commands{Commands::Ask{f.text("message"), f.flag("raw"), f.optional_text("output")}};
    }
    if (name == "cmd") {
        return Commands{Commands::Cmd{f.text("message"), f.flag("raw"), f.optional_text("output")}};
    }
    if (name == "explain") {
        return Commands{Commands::Explain{f.text("command")}};
    }
    if (name == "explain-log") {
        return Commands{Commands::ExplainLog{f.text("file"), f.count("lines")}};
    }
    if (name == "powershell") {
        return Commands{Commands::Powershell{f.text("message")}};
    }
    if (name == "doctor") {
        return Commands{Commands::Doctor{}};
    }
    if (name == "edit") {
        return Commands{Commands::Edit{f.text("file"), f.optional_text("editor")}};
    }
    if (name == "review") {
        return Commands{
            Commands::Review{f.text("file"), f.text("prompt"), f.optional_text("output")}};
    }
    if (name == "status") {
        return Commands{Commands::Status{}};
    }
    if (name == "login") {
        return Commands{Commands::Login{f.optional_text("token")}};
    }
    if (name == "init") {
        return Commands{Commands::Init{f.text("shell"), f.flag("apply")}};
    }
    if (name == "completions") {
        return Commands{Commands::Completions{f.text("shell")}};
    }
    if (name == "watch") {
        return Commands{Commands::Watch{f.text("path"), f.flag("recursive")}};
    }
    return std::nullopt;
}

std::optional<Commands> nested_command_from(const std::string& parent, const std::string& name,
                                            Fields& f) {
    if (parent == "config" && name == "show") {
        return Commands{Commands::Config{ConfigAction{ConfigAction::Show{}}}};
    }
    if (parent == "config" && name == "path") {
        return Commands{Commands::Config{ConfigAction{ConfigAction::Path{}}}};
    }
    if (parent == "config" && name == "set") {
        return Commands{
            Commands::Config{ConfigAction{ConfigAction::Set{f.text("key"), f.text("value")}}}};
    }
    if (parent == "provider" && name == "list") {
        return Commands{Commands::Provider{ProviderAction{ProviderAction::List{}}}};
    }
    if (parent == "provider" && name == "test") {
        return Commands{Commands::Provider{ProviderAction{ProviderAction::Test{}}}};
    }
    return std::nullopt;
}

const char* const k_no_subcommand = "a subcommand is required but one was not provided";

// Turns the parse results into the records. Fails with the text of a usage error.
Result<Cli, std::string> convert(const CLI::App& root) {
    const auto chosen = root.get_subcommands();
    if (chosen.empty()) {
        return Unexpected(std::string(k_no_subcommand));
    }
    const CLI::App& sub = *chosen.front();
    std::optional<Commands> command;
    std::optional<std::string> failure;
    if (sub.get_name() == "config" || sub.get_name() == "provider") {
        const auto nested = sub.get_subcommands();
        if (nested.empty()) {
            return Unexpected(std::string(k_no_subcommand));
        }
        Fields fields(*nested.front());
        command = nested_command_from(sub.get_name(), nested.front()->get_name(), fields);
        if (!command) {
            return Unexpected("the subcommand '" + nested.front()->get_name() +
                              "' wasn't recognized");
        }
        failure = fields.failure();
    } else {
        Fields fields(sub);
        command = command_from(sub.get_name(), fields);
        if (!command) {
            return Unexpected("the subcommand '" + sub.get_name() + "' wasn't recognized");
        }
        failure = fields.failure();
    }
    if (failure) {
        return Unexpected(*failure);
    }
    return Cli{std::move(*command)};
}

HelpFormatter& formatter_of(CLI::App& app) {
    return dynamic_cast<HelpFormatter&>(*app.get_formatter());
}

}  // namespace

void build_subcommands(CLI::App& root) {
    for (const CommandSpec& spec : k_commands) {
        const auto split = spec.path.rfind(' ');
        CLI::App& parent =
            split == std::string_view::npos ? root : command_at(root, spec.path.substr(0, split));
        const std::string name(split == std::string_view::npos ? spec.path
                                                               : spec.path.substr(split + 1));
        CLI::App* command = parent.add_subcommand(name, std::string(spec.about));
        for (const ArgSpec& arg : k_arguments) {
            if (arg.command == spec.path) {
                add_argument(*command, arg);
            }
        }
        if (!spec.long_about.empty()) {
            formatter_of(root).set_long_about(command, std::string(spec.long_about));
        }
    }
    for (const char* nested_parent : {"config", "provider"}) {
        CLI::App& parent = command_at(root, nested_parent);
        add_help_subcommand(parent);
        parent.require_subcommand(1);
    }
    add_help_subcommand(root);
}

std::unique_ptr<CLI::App> build_cli_command(const std::string& program) {
    auto root = std::make_unique<CLI::App>(std::string(k_root_about), "velk");
    root->formatter(std::make_shared<HelpFormatter>(program));
    root->set_help_flag("-h", "Print short help");
    root->set_help_all_flag("--help", "Print long help");
    build_subcommands(*root);
    root->require_subcommand(1);
    root->set_version_flag("-V,--version", std::string(k_version), "Print version");
    formatter_of(*root).set_long_about(root.get(), std::string(k_long_about_root));
    root->footer(std::string(k_root_after_help));
    return root;
}

std::vector<KnownValues> known_values() {
    return {
        {"init", 0, "", {"bash", "zsh", "fish"}},
        {"completions", 0, "", {"bash", "zsh", "fish", "powershell"}},
        {"config set", 0, "", config_setting_keys()},
        {"config set", 1, "provider", known_provider_names()},
        {"config set", 1, "safety", safety_words()},
    };
}

Result<Cli, ParseExit> parse_command_line(const std::vector<std::string>& args) {
    const std::string program = args.empty() ? "velk" : program_file_name(args.front());
    const std::vector<std::string> words(args.empty() ? args.end() : args.begin() + 1, args.end());
    auto root = build_cli_command(program);
    const HelpFormatter& formatter = help_formatter_of(*root);
    const auto refuse = [](const Refusal& refusal) {
        return Unexpected(ParseExit{2, {}, format_refusal(refusal)});
    };

    if (words.empty()) {
        return Unexpected(ParseExit{2, {}, formatter.help(*root, HelpKind::Short)});
    }
    for (const auto& word : words) {
        if (!core::is_valid_utf8(word)) {
            return refuse(
                {"invalid UTF-8 was detected in one or more arguments", std::nullopt, root.get()});
        }
    }
    auto split = split_inline_values(*root, words);
    if (!split) {
        return refuse(split.error());
    }

    try {
        root->parse(std::vector<std::string>(split->rbegin(), split->rend()));
    } catch (const CLI::CallForHelp&) {
        return Unexpected(
            ParseExit{0, formatter.help(selected_command(*root), HelpKind::Short), {}});
    } catch (const CLI::CallForAllHelp&) {
        return Unexpected(
            ParseExit{0, formatter.help(selected_command(*root), HelpKind::Long), {}});
    } catch (const CLI::CallForVersion&) {
        return Unexpected(
            ParseExit{0, std::string(root->get_name()) + " " + std::string(k_version) + "\n", {}});
    } catch (const CLI::ParseError& error) {
        const CLI::App& selected = selected_command(*root);
        if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr &&
            !named_subcommands(selected).empty() && words == command_words(selected)) {
            // A command that needs a subcommand, run with nothing after it.
            return Unexpected(ParseExit{2, {}, formatter.help(selected, HelpKind::Short)});
        }
        return refuse(diagnose_refusal(*root, error, *split));
    }
    if (auto left = leftover_words(*root, *split)) {
        return refuse(*left);
    }

    const CLI::App& selected = selected_command(*root);
    if (selected.get_name() == k_help_subcommand) {
        auto target = help_target(selected);
        if (!target) {
            return refuse(target.error());
        }
        return Unexpected(ParseExit{0, formatter.help(**target, HelpKind::Long), {}});
    }
    auto cli = convert(*root);
    if (!cli) {
        // The conversion only fails when the tree and the records disagree; the report is
        // made against a fresh tree, as the parse state may be half-filled.
        auto fresh = build_cli_command(program);
        return refuse({cli.error(), std::nullopt, fresh.get()});
    }
    return std::move(cli).value();
}

Cli parse_cli(int argc, const char* const* argv) {
    auto parsed = parse_command_line(std::vector<std::string>(argv, argv + argc));
    if (parsed) {
        return std::move(parsed).value();
    }
    print_to(stdout, parsed.error().out);
    print_to(stderr, parsed.error().err);
    // exit runs the handlers at exit on this thread while others run on: but the command line is
    // parsed at start-up, before velk starts any thread.
    std::exit(parsed.error().status);  // NOLINT(concurrency-mt-unsafe)
}

}  // namespace velk::cli
