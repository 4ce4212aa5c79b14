#include "cli/commands/status.hpp"

#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "cli/commands/ask.hpp"
#include "cli/commands/commands.hpp"
#include "cli/commands/provider_entries.hpp"
#include "cli/console.hpp"
#include "core/http/client.hpp"
#include "core/text/visible_controls.hpp"
#include "platform/environment.hpp"

namespace velk::cli {

std::string format_status_report(const core::StatusResponse& status) {
    return fmt::format(
        "\nVELK Status\n\n"
        "Version:         {}\n"
        "Provider:        {}\n"
        "Provider status: {}\n"
        "Safe mode:       {}\n\n",
        core::make_controls_visible(status.version), core::make_controls_visible(status.provider),
        core::make_controls_visible(status.provider_status),
        status.safe_mode ? "enabled" : "disabled");
}

void run_status() {
    const EnvLookup env = platform::process_environment();
    const std::string url = api_endpoint(env) + "/v1/status";
    // Bounded like a question: a server that takes the connection and never answers must not
    // hold the prompt.
    const std::chrono::milliseconds timeout = ask_timeout(env);
    auto response = core::http_send(core::http_get(url, timeout));
    if (!response && response.error().kind == core::HttpErrorKind::Timeout) {
        const Painter err = Painter::for_stderr(env);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
        print_to(stderr,
                 fmt::format("{} VELK API en {} no respondio en {}s.\n{}\n", timeout_word(err),
                             shown_endpoint(url), seconds, raise_timeout_hint(err)));
        return;
    }
    if (!response) {
        print_to(stderr, fmt::format("Error connecting to VELK API at {}: {}\nAsegurate de que "
                                     "la API este corriendo: velk-api\n",
                                     shown_endpoint(url), response.error().text));
        return;
    }
    if (!core::http_is_success(response->status)) {
        print_to(stderr, fmt::format("API error: {}\n", core::http_status_line(response->status)));
        return;
    }
    if (response->body_error) {
        print_to(stderr, fmt::format("Error parsing status: {}\n", response->body_error->text));
        return;
    }
    auto status = core::parse_status_response(response->body);
    if (!status) {
        print_to(stderr, fmt::format("Error parsing status: {}\n", core::http_decode_error().text));
        return;
    }
    print_to(stdout, format_status_report(*status));
}

}  // namespace velk::cli
