/*
 * Runs the ask and cmd style requests end to end. run_ask reads the environment, detects the host,
 * loads the config (falling back to defaults when loading fails), and builds the request. It then
 * calls the API under a spinner and either reports a failure by its kind or hands the answer to
 * deliver. deliver chooses the formatted, raw or file output, and keeps failed or empty answers
 * out of the two bare modes. The endpoint, timeout and request helpers are also exposed for
 * callers elsewhere.
 */
#include "cli/commands/ask.hpp"

#include <cstdio>
#include <string_view>

#include <fmt/format.h>

#include "cli/commands/answer_printer.hpp"
#include "cli/commands/ask_exchange.hpp"
#include "cli/commands/commands.hpp"
#include "cli/console.hpp"
#include "cli/spinner.hpp"
#include "cli/style.hpp"
#include "core/config/config.hpp"
#include "core/http/client.hpp"
#include "core/text/visible_controls.hpp"
#include "core/wire/code_only.hpp"
#include "platform/environment.hpp"

namespace velk::cli {

namespace {

using fmt::terminal_color;

void report_send_failure(const core::HttpError& error, std::chrono::milliseconds timeout,
                         const Painter& err) {
    if (error.kind == core::HttpErrorKind::Timeout) {
        // The cast truncates: a 1500 ms timeout is reported as 1s.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
        print_to(stderr, fmt::format("{} El proveedor tardo mas de {}s.\n{}\n", timeout_word(err),
                                     seconds, raise_timeout_hint(err)));
        return;
    }
    print_to(stderr, fmt::format("{} {}\n{}\n", error_word(err), error.text,
                                 err.paint("Asegurate de que la API este corriendo.",
                                           look::fg(terminal_color::yellow))));
}

void report_error(std::string_view text, const Painter& err) {
    print_to(stderr, fmt::format("{} {}\n", error_word(err), text));
}

void deliver(const OutputMode& mode, const core::AskResponse& answer, const EnvLookup& env) {
    // Bare output is taken for code (piped into a shell, saved as a script): a failed question
    // or an empty reply must not reach it, and a file keeps its bytes.
    if (mode.kind != OutputMode::Normal) {
        // An error answer shows its summary and warnings on standard error, and nothing is written
        // to standard output or the file.
        if (is_error_answer(answer)) {
            print_to(stderr, format_error_answer(answer, Painter::for_stderr(env)));
            return;
        }
        if (auto reason = why_no_code(answer)) {
            report_error(*reason, Painter::for_stderr(env));
            return;
        }
    }
    switch (mode.kind) {
        case OutputMode::Normal:
            print_ask_response(answer, env);
            break;
        case OutputMode::Raw:
            print_to(stdout, raw_output_text(answer));
            break;
        case OutputMode::File:
            write_output_file(answer, mode.path, env);
            break;
    }
}

}  // namespace

std::string api_endpoint(const EnvLookup& env) {
    // When VELK_API_ENDPOINT is unset, the built-in default endpoint is used.
    return core::env_text(env, "VELK_API_ENDPOINT").value_or(std::string(k_default_endpoint));
}

std::string raise_timeout_hint(const Painter& err) {
    return err.paint("Puedes aumentar con: VELK_TIMEOUT=60", look::dim());
}

std::chrono::milliseconds ask_timeout(const EnvLookup& env) {
    // The VELK_TIMEOUT text is turned into a duration, with k_default_timeout_seconds as the
    // fallback.
    return core::timeout_from_setting(core::env_text(env, "VELK_TIMEOUT"),
                                      k_default_timeout_seconds);
}

core::RequestContext request_context(const core::PlatformInfo& host, bool force_powershell) {
    core::RequestContext context;
    context.platform = core::platform_wire_name(host.platform);
    context.distro = host.distro;
    context.version = host.distro_version;
    context.shell = core::shell_wire_name(host.shell);
    // Forcing PowerShell changes only the dialect; the platform and shell fields still describe
    // the real host.
    context.command_dialect =
        force_powershell
            ? std::string(core::command_dialect_wire_name(core::CommandDialect::PowerShell))
            : std::string(core::command_dialect_wire_name(host.command_dialect));
    context.package_manager = host.package_manager;
    context.is_admin = host.is_admin;
    context.wsl_available = host.wsl_available;
    return context;
}

core::AskRequest build_ask_request(const OutputMode& mode, const std::string& message,
                                   core::RequestContext context, bool safety_enabled) {
    core::AskRequest request;
    // Only the raw and file modes get the code-only instruction, placed before the user's message.
    request.message = mode.kind == OutputMode::Normal
                          ? message
                          : std::string(core::k_code_only_instruction) + message;
    request.context = std::move(context);
    request.mode = safety_enabled ? "safe" : "normal";
    return request;
}

void run_ask(const OutputMode& mode, const std::string& message, bool force_powershell) {
    const EnvLookup env = platform::process_environment();
    const core::PlatformInfo host = core::detect_platform(env);
    // A config that fails to load is replaced by the defaults, so the safety setting still has a
    // value.
    const core::VelkConfig config = core::load_config(env).value_or(core::default_config());
    const core::AskRequest request = build_ask_request(
        mode, message, request_context(host, force_powershell), config.safety.enabled);
    const std::chrono::milliseconds timeout = ask_timeout(env);

    // The spinner is enabled only in Normal mode, where output is formatted rather than taken as
    // code.
    auto spinner = Spinner::thinking(mode.kind == OutputMode::Normal, env);
    auto answer = exchange_ask(api_endpoint(env) + "/v1/ask", request, timeout);
    // Stopped before anything is printed, whether the call succeeded or failed.
    spinner.finish();

    const Painter err = Painter::for_stderr(env);
    if (!answer) {
        const AskFailure& failure = answer.error();
        switch (failure.kind) {
            case AskFailure::Send:
                report_send_failure(failure.error, timeout, err);
                break;
            case AskFailure::Status: {
                print_to(stderr,
                         fmt::format("{} {} {}\n",
                                     err.paint("API error:", look::bold(terminal_color::red)),
                                     core::http_status_line(failure.status),
                                     core::make_controls_visible(failure.body_text)));
                break;
            }
            case AskFailure::Body:
                report_error(failure.error.text, err);
                break;
        }
        return;
    }
    deliver(mode, *answer, env);
}

}  // namespace velk::cli
