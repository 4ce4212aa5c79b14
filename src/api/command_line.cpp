#include "api/command_line.hpp"

#include "base/version.hpp"

namespace velk::api {

namespace {

constexpr std::string_view k_usage =
    "velk-api: the local HTTP/JSON server that velk asks; it turns questions into shell\n"
    "commands through the configured model provider (Gemini, an OpenAI-style endpoint, Ollama)\n"
    "and serves until it is stopped.\n"
    "\n"
    "Usage: velk-api [-h | --help | --version]\n"
    "\n"
    "Routes:\n"
    "  GET  /health, /v1/status\n"
    "  POST /v1/ask, /v1/explain, /v1/command, /v1/provider/test\n"
    "\n"
    "Environment:\n"
    "  VELK_API_HOST          address to listen on (default 127.0.0.1; [::1] for IPv6)\n"
    "  VELK_API_PORT          port to listen on (default 8080)\n"
    "  VELK_REQUIRE_AUTH      \"true\": questions need the token stored by velk login\n"
    "  VELK_PROVIDER_TIMEOUT  seconds a provider may take to answer\n"
    "  VELK_GEMINI_BASE_URL   the Gemini API's address\n"
    "  VELK_LOG               log levels (\"info\", \"velk_api=debug\"); errors only by default\n"
    "  NO_COLOR               any text: a log without colours\n"
    "\n"
    "The configuration is config.toml in velk's configuration folder (velk config path).\n";

}  // namespace

CommandLine read_command_line(const std::vector<std::string_view>& args) {
    if (args.empty()) {
        return {};
    }
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        return {CommandLine::Action::Help, std::string(k_usage)};
    }
    if (args.size() == 1 && args[0] == "--version") {
        return {CommandLine::Action::Version, std::string(k_version) + "\n"};
    }
    const std::string_view unexpected =
        (args[0] == "-h" || args[0] == "--help" || args[0] == "--version") && args.size() > 1
            ? args[1]
            : args[0];
    return {CommandLine::Action::Refuse, "velk-api: unexpected argument '" +
                                             std::string(unexpected) +
                                             "'; velk-api --help tells what it takes\n"};
}

}  // namespace velk::api
