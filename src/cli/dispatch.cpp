/*
 * Carries out the parsed command line. dispatch_command prepares the console and parses the
 * arguments, then hands the chosen Commands alternative to run_command. run_command visits it with
 * one lambda per alternative. The config and provider actions are nested variants, visited the
 * same way by their own helpers.
 */
#include "cli/dispatch.hpp"

#include <type_traits>
#include <utility>

#include "cli/commands/commands.hpp"
#include "cli/commands/completions.hpp"
#include "platform/console.hpp"

namespace velk::cli {

namespace {

// Merges the call operators of several lambdas so that std::visit can pick one per alternative;
// the deduction guide below lets braced lambdas build it without naming their types.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

void run_config(ConfigAction action) {
    std::visit(Overloaded{
                   [](ConfigAction::Show) { config_show(); },
                   [](ConfigAction::Path) { config_path_command(); },
                   [](ConfigAction::Set& set) { config_set(set.key, set.value); },
               },
               action.value);
}

void run_provider(ProviderAction action) {
    std::visit(Overloaded{
                   [](ProviderAction::List) { provider_list(); },
                   [](ProviderAction::Test) { provider_test(); },
               },
               action.value);
}

}  // namespace

OutputMode output_mode_for(bool raw, const std::optional<std::string>& output) {
    if (output) {
        return OutputMode::file(*output);
    }
    return raw ? OutputMode::raw() : OutputMode::normal();
}

// std::visit reaches exactly one lambda; an alternative with no matching lambda fails to compile,
// so each new command needs one here.
void run_command(Commands command) {
    std::visit(
        Overloaded{
            [](Commands::Ask& c) { run_ask(output_mode_for(c.raw, c.output), c.message, false); },
            [](Commands::Cmd& c) { run_ask(output_mode_for(c.raw, c.output), c.message, false); },
            [](Commands::Explain& c) { run_explain(c.command); },
            [](Commands::ExplainLog& c) { run_explain_log(c.file, c.lines); },
            [](Commands::Powershell& c) { run_ask(OutputMode::normal(), c.message, true); },
            [](Commands::Doctor&) { doctor_command(); },
            [](Commands::Edit& c) { run_edit(c.file, c.editor); },
            [](Commands::Review& c) { run_review(c.file, c.prompt, c.output); },
            [](Commands::Status&) { run_status(); },
            [](Commands::Login& c) { run_login(c.token); },
            [](Commands::Init& c) { init_for_shell(c.shell, c.apply); },
            [](Commands::Completions& c) { completions_command(c.shell); },
            [](Commands::Config& c) { run_config(std::move(c.action)); },
            [](Commands::Provider& c) { run_provider(c.action); },
            [](Commands::Watch& c) { run_watch(c.path, c.recursive); },
        },
        command.value);
}

void dispatch_command(int argc, const char* const* argv) {
    platform::set_console_utf8();
    Cli cli = parse_cli(argc, argv);
    run_command(std::move(cli.command));
}

}  // namespace velk::cli
