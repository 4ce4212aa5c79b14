/*
 * Renders velk provider list and runs velk provider test. The list shows the active provider name,
 * then each present entry with its endpoint and, when set, its model and masked api key. The entry
 * whose name equals the active one is highlighted. The test loads the configuration, resolves the
 * active provider to a probe target and prints the address it will probe. It then prints one of
 * three outcomes: an error, a healthy answer, or an answer that was received but judged unhealthy.
 * When the target cannot be resolved, it prints the refusal reason on standard error instead.
 */
#include "cli/commands/provider.hpp"

#include <cstdio>

#include "cli/commands/commands.hpp"
#include "cli/commands/provider_entries.hpp"
#include "cli/console.hpp"
#include "core/provider/probe.hpp"
#include "core/secrets/masking.hpp"
#include "core/text/visible_controls.hpp"
#include "platform/environment.hpp"

namespace velk::cli {

namespace {

using fmt::terminal_color;

std::string field_line(std::string_view label, std::string_view value, const Painter& out) {
    return "      " + out.paint(label, look::dim()) + " " + std::string(value) + "\n";
}

}  // namespace

std::string provider_entry_text(std::string_view name, const core::ProviderEntry& entry,
                                bool active, const Painter& out) {
    std::string text = "  ";
    // The active entry gets " ●" and a green bold name. Other entries get two spaces in its place
    // so all names start in the same column.
    if (active) {
        text += out.paint(" \u25CF", look::fg(terminal_color::green)) +
                out.paint(name, look::bold(terminal_color::green));
    } else {
        text += "  " + out.paint(name, look::fg(terminal_color::white));
    }
    text += "\n" + field_line("endpoint:", shown_endpoint(entry.endpoint), out);
    if (entry.model) {
        text += field_line("model:", core::make_controls_visible(*entry.model), out);
    }
    // The api key is masked first and then made visible, so neither the secret nor any control
    // bytes in it reach the terminal.
    if (entry.api_key) {
        text += field_line(
            "api_key:", core::make_controls_visible(core::mask_value(*entry.api_key)), out);
    }
    return text + "\n";
}

std::string provider_list_text(const core::VelkConfig& config, const Painter& out) {
    const std::string& active = config.provider.active;
    std::string text =
        "\n" + out.paint("VELK Providers", look::bold(terminal_color::cyan)) + "\n\n  " +
        out.paint("Activo:", look::dim()) + " " +
        out.paint(core::make_controls_visible(active), look::bold(terminal_color::green)) + "\n\n";
    // Highlighting depends on an exact match between the entry's name and config.provider.active.
    // An active name with no present entry is still shown in the header, but no entry gets the
    // bullet.
    for (const NamedEntry& named : present_entries(config.providers)) {
        text += provider_entry_text(named.name, *named.entry, named.name == active, out);
    }
    return text + "\n";
}

std::string probe_refusal_text(const std::string& name, core::ProbeRefusal refusal,
                               const Painter& err) {
    // Any refusal other than CustomNotConfigured is reported as an unknown provider, naming the
    // configured active name.
    if (refusal == core::ProbeRefusal::CustomNotConfigured) {
        return error_word(err) + " Provider 'custom' no configurado.\n";
    }
    return error_word(err) + " Provider desconocido: " + core::make_controls_visible(name) + "\n";
}

std::string provider_test_header(const core::ProbeTarget& target, std::string_view address,
                                 const Painter& out) {
    return "\n" + out.paint("VELK Provider Test", look::bold(terminal_color::cyan)) + "\n\n  " +
           out.paint("Probando:", look::dim()) + " " +
           out.paint(target.name, look::fg(terminal_color::white)) + " (" +
           out.paint(shown_endpoint(address), look::dim()) + ")\n";
}

std::string provider_test_result(const Result<bool, core::ProviderError>& outcome,
                                 const Painter& out) {
    std::string state;
    // An error means the probe never got an answer. A false value means an answer came back but
    // was judged unhealthy, which is shown in yellow rather than red.
    if (!outcome) {
        state = out.paint("unreachable", look::bold(terminal_color::red)) + " (" +
                core::to_string(outcome.error()) + ")";
    } else if (*outcome) {
        state = out.paint("reachable", look::bold(terminal_color::green));
    } else {
        state = out.paint("responded but unhealthy", look::fg(terminal_color::yellow));
    }
    return "  " + out.paint("Estado:", look::dim()) + " " + state + "\n\n";
}

void provider_list() {
    const EnvLookup env = platform::process_environment();
    print_to(stdout, provider_list_text(config_or_default(env), Painter::for_stdout(env)));
}

void provider_test() {
    const EnvLookup env = platform::process_environment();
    // Unlike provider_list, this call passes true and checks the result. When it is empty, the
    // test returns without printing anything more here.
    const auto loaded = config_or_default(env, true);
    if (!loaded) {
        return;
    }
    const core::VelkConfig& config = *loaded;
    auto target = core::probe_target_for(config.provider.active, config);
    if (!target) {
        print_to(stderr, probe_refusal_text(config.provider.active, target.error(),
                                            Painter::for_stderr(env)));
        return;
    }
    const Painter out = Painter::for_stdout(env);
    // The header is printed before probe_provider runs, so the target and its address are already
    // on screen while the probe waits.
    print_to(stdout, provider_test_header(
                         *target, core::probed_address(target->kind, target->entry, env), out));
    print_to(stdout,
             provider_test_result(core::probe_provider(target->kind, target->entry, env), out));
}

}  // namespace velk::cli
