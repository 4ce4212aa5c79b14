#pragma once

// The records that cross the wire between velk and velk-api, and their JSON texts.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/result.hpp"
#include "core/json/reader.hpp"
#include "core/json/record.hpp"
#include "core/json/writer.hpp"
#include "core/risk/risk_level.hpp"

namespace velk::core {

// The JSON name of a level: "low", "medium", "high", "critical" (risk_level_name in
// core/risk.hpp is the printed name).
std::string_view risk_level_wire_name(RiskLevel level);
// The level of a name in any case, with white space around it ("CRITICAL", " High "), else the
// message "unknown variant `x`, expected one of `low`, `medium`, `high`, `critical`".
Result<RiskLevel, std::string> risk_level_from_name(std::string_view name);

// The mode velk-api takes when a question carries none: "safe".
std::string default_mode();

// A risk level is written as its name and read from the name or from the one-key object form
// {"high":null}, which takes one nesting level.
template <>
struct JsonValue<RiskLevel> {
    static std::string expected() { return "enum RiskLevel"; }
    static bool read(JsonReader& reader, RiskLevel& out);
    static void write(JsonWriter& writer, RiskLevel level);
};

struct RequestContext {
    std::optional<std::string> platform;
    std::optional<std::string> distro;
    std::optional<std::string> version;
    std::optional<std::string> shell;
    std::optional<std::string> command_dialect;
    std::optional<std::string> package_manager;
    std::optional<bool> is_admin;
    std::optional<bool> wsl_available;

    bool operator==(const RequestContext&) const = default;
};

struct AskRequest {
    std::string message;
    std::optional<RequestContext> context;
    std::string mode = default_mode();

    bool operator==(const AskRequest&) const = default;
};

struct CommandSuggestion {
    std::string command;
    std::string explanation;
    bool requires_sudo = false;
    bool requires_admin = false;
    RiskLevel risk = RiskLevel::Low;

    bool operator==(const CommandSuggestion&) const = default;
};

struct AskResponse {
    std::string answer_type;
    RiskLevel risk = RiskLevel::Low;
    std::string summary;
    std::vector<CommandSuggestion> commands;
    std::vector<std::string> warnings;
    std::vector<std::string> validation_steps;
    std::vector<std::string> rollback_steps;

    bool operator==(const AskResponse&) const = default;
};

struct StatusResponse {
    std::string version;
    std::string provider;
    std::string provider_status;
    bool safe_mode = false;

    bool operator==(const StatusResponse&) const = default;
};

template <>
struct JsonRecord<RequestContext> {
    static constexpr std::string_view name = "RequestContext";
    static constexpr auto fields = std::make_tuple(
        optional("platform", &RequestContext::platform),
        optional("distro", &RequestContext::distro), optional("version", &RequestContext::version),
        optional("shell", &RequestContext::shell),
        optional("command_dialect", &RequestContext::command_dialect),
        optional("package_manager", &RequestContext::package_manager),
        optional("is_admin", &RequestContext::is_admin),
        optional("wsl_available", &RequestContext::wsl_available));
};

template <>
struct JsonRecord<AskRequest> {
    static constexpr std::string_view name = "AskRequest";
    static constexpr auto fields = std::make_tuple(
        required("message", &AskRequest::message), optional("context", &AskRequest::context),
        defaulted("mode", &AskRequest::mode, &default_mode));
};

template <>
struct JsonRecord<CommandSuggestion> {
    static constexpr std::string_view name = "CommandSuggestion";
    static constexpr auto fields =
        std::make_tuple(required("command", &CommandSuggestion::command),
                        required("explanation", &CommandSuggestion::explanation),
                        defaulted("requires_sudo", &CommandSuggestion::requires_sudo, false),
                        defaulted("requires_admin", &CommandSuggestion::requires_admin, false),
                        required("risk", &CommandSuggestion::risk));
};

template <>
struct JsonRecord<AskResponse> {
    static constexpr std::string_view name = "AskResponse";
    static constexpr auto fields = std::make_tuple(
        required("answer_type", &AskResponse::answer_type), required("risk", &AskResponse::risk),
        required("summary", &AskResponse::summary), defaulted("commands", &AskResponse::commands),
        defaulted("warnings", &AskResponse::warnings),
        defaulted("validation_steps", &AskResponse::validation_steps),
        defaulted("rollback_steps", &AskResponse::rollback_steps));
};

template <>
struct JsonRecord<StatusResponse> {
    static constexpr std::string_view name = "StatusResponse";
    static constexpr auto fields =
        std::make_tuple(required("version", &StatusResponse::version),
                        required("provider", &StatusResponse::provider),
                        required("provider_status", &StatusResponse::provider_status),
                        required("safe_mode", &StatusResponse::safe_mode));
};

// Compact JSON in field order; absent optional fields are left out.
std::string serialize_ask_request(const AskRequest& request);
std::string serialize_request_context(const RequestContext& context);
std::string serialize_ask_response(const AskResponse& response);
std::string serialize_status_response(const StatusResponse& status);

// Whole-text readers: one value, then only white space ("trailing characters" otherwise).
Result<AskResponse, DecodeError> parse_ask_response(std::string_view text);
Result<StatusResponse, DecodeError> parse_status_response(std::string_view text);

// Reads one AskRequest from the start of a request body; what follows the value is not looked at.
Result<AskRequest, DecodeError> read_ask_request(std::string_view body);

}  // namespace velk::core
