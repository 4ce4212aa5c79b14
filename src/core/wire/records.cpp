#include "core/wire/records.hpp"

#include <array>

#include "core/text/unicode.hpp"

namespace velk::core {

namespace {

constexpr std::array<std::string_view, 4> k_risk_names = {"low", "medium", "high", "critical"};

bool read_risk_name(JsonReader& reader, std::string_view name, RiskLevel& out) {
    Result<RiskLevel, std::string> level = risk_level_from_name(name);
    if (!level) {
        return reader.fail(DecodeErrorKind::Data, std::move(level).error());
    }
    out = *level;
    return true;
}

}  // namespace

std::string_view risk_level_wire_name(RiskLevel level) {
    return k_risk_names[static_cast<std::size_t>(level)];
}

Result<RiskLevel, std::string> risk_level_from_name(std::string_view name) {
    // Models write their verdict as "CRITICAL", "High" or " low ": the word counts, not its
    // spelling.
    const std::string word = to_lower(trim_white_space(name));
    for (std::size_t i = 0; i < k_risk_names.size(); ++i) {
        if (word == k_risk_names[i]) {
            return static_cast<RiskLevel>(i);
        }
    }
    return Unexpected("unknown variant `" + std::string(name) +
                      "`, expected one of `low`, `medium`, `high`, `critical`");
}

std::string default_mode() {
    return "safe";
}

bool JsonValue<RiskLevel>::read(JsonReader& reader, RiskLevel& out) {
    JsonReader::Next next{};
    if (!reader.peek(next)) {
        return false;
    }
    if (next == JsonReader::Next::String) {
        std::string_view name;
        return reader.read_string_view(name) && read_risk_name(reader, name, out);
    }
    if (next != JsonReader::Next::Object) {
        return reader.fail_at_next(DecodeErrorKind::Syntax, "expected value");
    }
    if (!reader.begin_object()) {
        return false;
    }
    std::string_view name;
    switch (reader.next_member(name)) {
        case JsonReader::Step::Failed:
            return false;
        case JsonReader::Step::End:
            return reader.fail(DecodeErrorKind::Syntax, "expected value");
        case JsonReader::Step::Item:
            break;
    }
    return read_risk_name(reader, name, out) && reader.read_colon() &&
           reader.expect(JsonReader::Next::Null, "unit") && reader.read_null() &&
           reader.end_object();
}

void JsonValue<RiskLevel>::write(JsonWriter& writer, RiskLevel level) {
    writer.string(risk_level_wire_name(level));
}

std::string serialize_ask_request(const AskRequest& request) {
    return write_record(request);
}

std::string serialize_request_context(const RequestContext& context) {
    return write_record(context);
}

std::string serialize_ask_response(const AskResponse& response) {
    return write_record(response);
}

std::string serialize_status_response(const StatusResponse& status) {
    return write_record(status);
}

Result<AskResponse, DecodeError> parse_ask_response(std::string_view text) {
    return read_record<AskResponse>(text);
}

Result<StatusResponse, DecodeError> parse_status_response(std::string_view text) {
    return read_record<StatusResponse>(text);
}

Result<AskRequest, DecodeError> read_ask_request(std::string_view body) {
    return read_record_prefix<AskRequest>(body);
}

}  // namespace velk::core
