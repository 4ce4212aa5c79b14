/*
 * Tests how the ask command derives its settings and its request. api_endpoint and ask_timeout
 * read variables supplied through env_of. request_context maps a host record to the request's
 * context fields. build_ask_request shapes the message and mode according to the output mode.
 */
#include <gtest/gtest.h>

#include "cli_test_env.hpp"

#include <map>
#include <string>

#include "cli/commands/ask.hpp"

namespace velk::cli {
namespace {

using namespace std::chrono_literals;

// An unset variable gives the default endpoint. A set one is kept verbatim, even when it is empty
// or ends in a slash. One with invalid UTF-8 falls back to the default.
TEST(CliAsk, EndpointIsTakenUnchanged) {
    EXPECT_EQ(api_endpoint(env_of({})), "http://127.0.0.1:8080");
    EXPECT_EQ(api_endpoint(env_of({{"VELK_API_ENDPOINT", "http://127.0.0.1:9000/"}})),
              "http://127.0.0.1:9000/");
    EXPECT_EQ(api_endpoint(env_of({{"VELK_API_ENDPOINT", ""}})), "");
    EXPECT_EQ(api_endpoint(env_of({{"VELK_API_ENDPOINT", "http://h\xff"}})),
              "http://127.0.0.1:8080");
}

TEST(CliAsk, TimeoutSetting) {
    // Only digits with an optional leading plus are accepted. Leading whitespace, a suffix, a lone
    // sign, a negative, an empty value or a value past 64 bits all give the 30 second default,
    // while 0 is kept as zero.
    const std::pair<std::optional<std::string>, std::chrono::milliseconds> cases[] = {
        {std::nullopt, 30s}, {"45", 45s}, {"+45", 45s}, {" 45", 30s}, {"45s", 30s},
        {"-5", 30s},         {"+", 30s},  {"", 30s},    {"0", 0s},    {"18446744073709551616", 30s},
    };
    for (const auto& [value, expected] : cases) {
        test::Variables vars;
        if (value) {
            vars["VELK_TIMEOUT"] = *value;
        }
        EXPECT_EQ(ask_timeout(env_of(vars)), expected) << value.value_or("(unset)");
    }
}

TEST(CliAsk, ContextFromTheHostRecord) {
    core::PlatformInfo host;
    host.platform = core::Platform::Linux;
    host.shell = core::Shell::PowerShell7;
    host.command_dialect = core::CommandDialect::PowerShell;
    host.distro = "debian";
    host.distro_version = "12";
    host.package_manager = "apt";
    host.is_admin = false;
    host.wsl_available = true;
    host.kernel = "6.1";  // not part of the context

    const core::RequestContext context = request_context(host, false);
    EXPECT_EQ(context.platform, "linux");
    EXPECT_EQ(context.shell, "powershell7");
    EXPECT_EQ(context.command_dialect, "powershell");
    EXPECT_EQ(context.distro, "debian");
    EXPECT_EQ(context.version, "12");
    EXPECT_EQ(context.package_manager, "apt");
    EXPECT_EQ(context.is_admin, false);
    EXPECT_EQ(context.wsl_available, true);

    // A default record yields unknown names and no distro. With that record, passing true gives
    // the powershell dialect instead of unknown.
    core::PlatformInfo unknown;
    EXPECT_EQ(request_context(unknown, false).command_dialect, "unknown");
    EXPECT_EQ(request_context(unknown, true).command_dialect, "powershell");
    EXPECT_EQ(request_context(unknown, false).shell, "unknown");
    EXPECT_FALSE(request_context(unknown, false).distro);
    unknown.command_dialect = core::CommandDialect::LinuxShell;
    EXPECT_EQ(request_context(unknown, false).command_dialect, "linux-shell");
}

TEST(CliAsk, CodeOnlyInstructionAndMode) {
    const auto normal = build_ask_request(OutputMode::normal(), "ver disco", {}, true);
    EXPECT_EQ(normal.message, "ver disco");
    EXPECT_EQ(normal.mode, "safe");
    ASSERT_TRUE(normal.context);

    // Raw and file modes both prefix the message with a code-only instruction and use mode normal
    // instead of safe.
    for (const auto& mode : {OutputMode::raw(), OutputMode::file("x.sh")}) {
        const auto coded = build_ask_request(mode, "ver disco", {}, false);
        EXPECT_EQ(coded.message,
                  "Responde SOLO con codigo/script ejecutable, sin explicaciones, sin markdown, "
                  "sin comentarios extra. Solo el codigo limpio.\nSolicitud: ver disco");
        EXPECT_EQ(coded.mode, "normal");
    }
}

}  // namespace
}  // namespace velk::cli
