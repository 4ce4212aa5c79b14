/*
 * Tests the JSON wire records: risk level names, ask requests, ask responses, status responses,
 * and a nesting limit checked through a record defined only for this test. A record is read either
 * from an object keyed by field name or from an array in field order. Outcomes are compared as
 * text, either "ok" followed by the record written back as JSON, or the error kind ("syntax" or
 * "data") followed by a message that ends with a line and column. The tests share no state.
 */
#include "core/wire/records.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json_outcome.hpp"

namespace velk::core {
namespace {

using Case = JsonCase;

// An ask response is always written with all four lists, empty ones included, so expected outputs
// append this text after the summary.
constexpr std::string_view k_empty_lists =
    R"("commands":[],"warnings":[],"validation_steps":[],"rollback_steps":[])";

// The wire names are the lower-case words, and each one reads back to the same level.
TEST(Wire, RiskLevelNames) {
    const std::pair<RiskLevel, std::string_view> names[] = {{RiskLevel::Low, "low"},
                                                            {RiskLevel::Medium, "medium"},
                                                            {RiskLevel::High, "high"},
                                                            {RiskLevel::Critical, "critical"}};
    for (const auto& [level, name] : names) {
        EXPECT_EQ(risk_level_wire_name(level), name);
        const Result<RiskLevel, std::string> read = risk_level_from_name(name);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, level);
    }
    // Models spell the words their own way.
    const std::pair<RiskLevel, std::string_view> spellings[] = {{RiskLevel::Critical, "CRITICAL"},
                                                                {RiskLevel::High, "High"},
                                                                {RiskLevel::Low, " low\t"},
                                                                {RiskLevel::Medium, "\nMEDIUM "}};
    // Reading ignores case and white space around the word, but not a blank inside it, as "lo w"
    // shows below.
    for (const auto& [level, name] : spellings) {
        const Result<RiskLevel, std::string> read = risk_level_from_name(name);
        ASSERT_TRUE(read) << name;
        EXPECT_EQ(*read, level);
    }
    for (const std::string_view name : {"", "lo w", "severe", "highest"}) {
        const Result<RiskLevel, std::string> read = risk_level_from_name(name);
        ASSERT_FALSE(read);
        // The error quotes the rejected text and lists the four accepted names in level order.
        EXPECT_EQ(read.error(), "unknown variant `" + std::string(name) +
                                    "`, expected one of `low`, `medium`, `high`, `critical`");
    }
}

// A request with no context has no "context" key, and mode defaults to "safe". An empty context
// that is set is still written, as {}.
TEST(Wire, WritesAskRequestsWithTheContextOnlyWhenPresent) {
    AskRequest request;
    request.message = "listar \"archivos\"";
    EXPECT_EQ(serialize_ask_request(request), R"({"message":"listar \"archivos\"","mode":"safe"})");
    request.context = RequestContext{};
    request.mode = "normal";
    EXPECT_EQ(serialize_ask_request(request),
              R"({"message":"listar \"archivos\"","context":{},"mode":"normal"})");

    // The initializers follow the order of the keys in the output. A false flag is written because
    // it is set; only unset fields are left out, as the shell-and-admin context below shows.
    RequestContext full{"linux", "debian", "12", "bash", "linux-shell", "apt", false, true};
    EXPECT_EQ(serialize_request_context(full),
              R"({"platform":"linux","distro":"debian","version":"12","shell":"bash",)"
              R"("command_dialect":"linux-shell","package_manager":"apt","is_admin":false,)"
              R"("wsl_available":true})");
    RequestContext some;
    some.shell = "zsh";
    some.is_admin = true;
    EXPECT_EQ(serialize_request_context(some), R"({"shell":"zsh","is_admin":true})");
}

// Reading stops after the first complete value, so trailing text is ignored here, unlike
// parse_ask_response. A null context counts as absent, null or unknown keys inside a context are
// dropped, and the array form takes the fields by position. Columns start at 0 on empty input, so
// "42" fails at column 2, just past its last byte.
TEST(Wire, ReadsAskRequestsFromTheStartOfABody) {
    const Case cases[] = {
        {R"({"message":"m"})", R"(ok {"message":"m","mode":"safe"})"},
        {R"({"message":"m","context":null,"mode":"normal"})",
         R"(ok {"message":"m","mode":"normal"})"},
        {R"({"message":"m","context":{"shell":"fish","is_admin":null,"extra":[1]}})",
         R"(ok {"message":"m","context":{"shell":"fish"},"mode":"safe"})"},
        {R"({"message":"m"}{"second":1} junk)", R"(ok {"message":"m","mode":"safe"})"},
        {R"(["m",null])", R"(ok {"message":"m","mode":"safe"})"},
        {R"(["m",[null,null,null,"bash",null,null,true,null],"x"])",
         R"(ok {"message":"m","context":{"shell":"bash","is_admin":true},"mode":"x"})"},
        {"", "syntax EOF while parsing a value at line 1 column 0"},
        {R"({"message":"m",})", "syntax trailing comma at line 1 column 16"},
        {R"({})", "data missing field `message` at line 1 column 2"},
        {R"({"message":"m","mode":null})",
         "data mode: invalid type: null, expected a string at line 1 column 26"},
        {R"({"message":"m","context":{"is_admin":"yes"}})",
         "data context.is_admin: invalid type: string \"yes\", expected a boolean at line 1 "
         "column 42"},
        {R"({"message":"m","context":"linux"})",
         "data context: invalid type: string \"linux\", expected struct RequestContext at line 1 "
         "column 32"},
        {R"({"message":"m","context":[null,null]})",
         "data context: invalid length 2, expected struct RequestContext with 8 elements at line "
         "1 column 36"},
        {R"(["m"])",
         "data invalid length 1, expected struct AskRequest with 3 elements at line 1 "
         "column 5"},
        {"42", "data invalid type: integer `42`, expected struct AskRequest at line 1 column 2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(read_ask_request(c.text)), c.outcome) << c.text;
    }
}

// Every key is written even when its list is empty. The tab in the summary is escaped, while the é
// in the rollback steps is written as raw UTF-8 bytes.
TEST(Wire, WritesAskResponsesWithEveryKey) {
    AskResponse response{"command_suggestion", RiskLevel::High, "Borra\ttodo", {}, {}, {}, {}};
    EXPECT_EQ(serialize_ask_response(response),
              R"({"answer_type":"command_suggestion","risk":"high","summary":"Borra\ttodo",)" +
                  std::string(k_empty_lists) + "}");
    response.commands = {
        CommandSuggestion{"rm -rf /tmp/x", "borra", true, false, RiskLevel::Critical}};
    response.warnings = {"cuidado"};
    response.validation_steps = {"ls", "pwd"};
    response.rollback_steps = {"\xc3\xa9"};
    const std::string json = serialize_ask_response(response);
    EXPECT_EQ(json,
              R"({"answer_type":"command_suggestion","risk":"high","summary":"Borra\ttodo",)"
              R"("commands":[{"command":"rm -rf /tmp/x","explanation":"borra",)"
              R"("requires_sudo":true,"requires_admin":false,"risk":"critical"}],)"
              R"("warnings":["cuidado"],"validation_steps":["ls","pwd"],"rollback_steps":["é"]})");
    // Parsing the written text gives back a record equal to the original, so writing and parsing
    // agree on every field.
    const Result<AskResponse, DecodeError> back = parse_ask_response(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, response);
}

TEST(Wire, ParsesAskResponses) {
    const std::string head = R"({"answer_type":"a","risk":"low","summary":"s")";
    const std::string ok_head = R"(ok {"answer_type":"a","risk":"low","summary":"s",)";
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    const Case cases[] = {
        {head + "}", ok_head + std::string(k_empty_lists) + "}"},
        {head + ",\"model_notes\":{\"a\":[1,{\"b\":null}]},\"x\":" + deep + "} \t\r\n",
         ok_head + std::string(k_empty_lists) + "}"},
        {R"({"answer_type":"a","risk":{"high":null},"summary":"s"})",
         R"(ok {"answer_type":"a","risk":"high","summary":"s",)" + std::string(k_empty_lists) +
             "}"},
        {R"({"answer_type":"a","risk":"crit\u0069cal","summary":"s"})",
         R"(ok {"answer_type":"a","risk":"critical","summary":"s",)" + std::string(k_empty_lists) +
             "}"},
        {head + R"(,"commands":[{"command":"c","explanation":"e","risk":"medium"}]})",
         ok_head + R"("commands":[{"command":"c","explanation":"e","requires_sudo":false,)"
                   R"("requires_admin":false,"risk":"medium"}],"warnings":[],)"
                   R"("validation_steps":[],"rollback_steps":[]})"},
        {R"(["a","low","s"])", ok_head + std::string(k_empty_lists) + "}"},
        {R"(["a","low","s",[["c","e",false,true,"low"]]])",
         ok_head + R"("commands":[{"command":"c","explanation":"e","requires_sudo":false,)"
                   R"("requires_admin":true,"risk":"low"}],"warnings":[],)"
                   R"("validation_steps":[],"rollback_steps":[]})"},
        // failures
        {R"({"risk":"low"})", "data missing field `answer_type` at line 1 column 14"},
        {head + R"(,"risk":"low"})", "data duplicate field `risk` at line 1 column 52"},
        {head + R"(,"warnings":null})",
         "data warnings: invalid type: null, expected a sequence at line 1 column 61"},
        {R"({"answer_type":"a","risk":"Lox","summary":"s"})",
         "data risk: unknown variant `Lox`, expected one of `low`, `medium`, `high`, `critical` "
         "at line 1 column 31"},
        {R"({"answer_type":"a","risk":{"Terrible":null},"summary":"s"})",
         "data risk: unknown variant `Terrible`, expected one of `low`, `medium`, `high`, "
         "`critical` at line 1 column 37"},
        {R"({"answer_type":"a","risk":{"high":true}})",
         "data risk: invalid type: boolean `true`, expected unit at line 1 column 38"},
        {R"({"answer_type":"a","risk":{}})", "syntax risk: expected value at line 1 column 28"},
        {R"({"answer_type":"a","risk":{"high":null,}})",
         "syntax risk: expected value at line 1 column 39"},
        {R"({"answer_type":"a","risk":{"high":null)",
         "syntax risk: EOF while parsing an object at line 1 column 38"},
        {R"({"answer_type":"a","risk":2})", "syntax risk: expected value at line 1 column 27"},
        {R"({"answer_type":"a","risk":null})", "syntax risk: expected value at line 1 column 27"},
        {head + R"(,"commands":[{"command":"c","explanation":"e","risk":"low"},)"
                R"({"command":"d","explanation":"f","risk":"HUGE"}]})",
         "data commands[1].risk: unknown variant `HUGE`, expected one of `low`, `medium`, "
         "`high`, `critical` at line 1 column 151"},
        {head + R"(,"commands":[["c","e"]]})",
         "data commands[0]: invalid length 4, expected struct CommandSuggestion with 5 elements "
         "at line 1 column 67"},
        {R"(["a","low","s",[],[],[],[],[]])", "syntax trailing characters at line 1 column 28"},
        {head + "} {}", "syntax trailing characters at line 1 column 48"},
        {head + "}\n\nx", "syntax trailing characters at line 3 column 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(parse_ask_response(c.text)), c.outcome) << c.text;
    }
}

// A record defined only for this test that nests through its list of kids, so depth can be built
// up one level at a time. The innermost record has no kids and the outer ones no risk, and such
// texts still read.
struct RiskTree {
    std::vector<RiskTree> kids;
    std::optional<RiskLevel> risk;
    bool operator==(const RiskTree&) const = default;
};

}  // namespace

// The specialization gives read_record the record's name and its fields, each a key paired with
// the member that receives it.
template <>
struct JsonRecord<RiskTree> {
    static constexpr std::string_view name = "RiskTree";
    static constexpr auto fields =
        std::make_tuple(defaulted("kids", &RiskTree::kids), optional("risk", &RiskTree::risk));
};

namespace {

TEST(Wire, TheOneKeyRiskObjectTakesANestingLevel) {
    // Each outer level opens a record and its list of kids; the innermost record and its risk
    // object bring the count to `open`.
    const auto nested = [](int levels, std::string_view risk) {
        std::string text;
        for (int i = 0; i < levels; ++i) {
            text += R"({"kids":[)";
        }
        text += R"({"risk":)" + std::string(risk) + "}";
        for (int i = 0; i < levels; ++i) {
            text += "]}";
        }
        return text;
    };
    // With 63 levels the innermost risk object adds one more level, 2 × 63 + 1 + 1 = 128 open, and
    // that is refused as a syntax error.
    EXPECT_TRUE(read_record<RiskTree>(nested(63, R"("high")")));  // 127 open
    const Result<RiskTree, DecodeError> too_deep =
        read_record<RiskTree>(nested(63, R"({"high":null})"));
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error().kind, DecodeErrorKind::Syntax);
    EXPECT_EQ(too_deep.error().message, "recursion limit exceeded");
    // Dropping one outer level gives 2 × 62 + 1 + 1 = 126 open, under the limit, so the one-key
    // risk object itself is accepted at depth.
    EXPECT_TRUE(read_record<RiskTree>(nested(62, R"({"high":null})")));
}

// All four fields are required in both forms. Writing and then reading gives back the same text,
// and a three-element array is rejected by length.
TEST(Wire, StatusResponsesNeedEveryField) {
    const StatusResponse status{"0.1.0", "gemini", "active", true};
    const std::string json = serialize_status_response(status);
    EXPECT_EQ(json, R"({"version":"0.1.0","provider":"gemini","provider_status":"active",)"
                    R"("safe_mode":true})");
    EXPECT_EQ(outcome(parse_status_response(json)), "ok " + json);
    EXPECT_EQ(outcome(parse_status_response(R"(["0.1.0","gemini","active",false])")),
              R"(ok {"version":"0.1.0","provider":"gemini","provider_status":"active",)"
              R"("safe_mode":false})");
    EXPECT_EQ(outcome(parse_status_response(R"({"version":"0.1.0","provider":"gemini",)"
                                            R"("provider_status":"active"})")),
              "data missing field `safe_mode` at line 1 column 66");
    EXPECT_EQ(outcome(parse_status_response(R"(["0.1.0","gemini","active"])")),
              "data invalid length 3, expected struct StatusResponse with 4 elements at line 1 "
              "column 27");
}

}  // namespace
}  // namespace velk::core
