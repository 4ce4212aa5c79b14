#include "api/extract.hpp"

#include <gtest/gtest.h>

#include "api/bodies.hpp"
#include "core/wire/records.hpp"

namespace velk::api {
namespace {

TEST(ApiExtract, AcceptsJsonMediaTypesOnly) {
    for (const char* type :
         {"application/json", "application/json; charset=utf-8", "Application/JSON",
          "application/vnd.velk+json", "application/problem+json;v=1", "application/json ;x=y"}) {
        EXPECT_TRUE(is_json_media_type(type)) << type;
    }
    for (const char* type : {"", "text/plain", "text/json", "application/jsonx", "application/",
                             "/json", "application/+json", "application json", "json",
                             "application/json x", "application/json\x7f"}) {
        EXPECT_FALSE(is_json_media_type(type)) << type;
    }
}

HttpRequest json_request(HeaderList extra) {
    HttpRequest request{"POST", "/v1/ask", "/v1/ask", {{"content-type", "application/json"}}, {}};
    request.headers.insert(request.headers.end(), extra.begin(), extra.end());
    return request;
}

TEST(ApiExtract, HeadersAloneDecideSomeRefusals) {
    const std::string read_failed =
        "Failed to buffer the request body: error reading a body from connection";
    const std::string too_long = "Failed to buffer the request body: length limit exceeded";
    const struct {
        HeaderList headers;
        std::optional<Refusal> refusal;
    } cases[] = {
        {{}, std::nullopt},
        {{{"Content-Length", "2097152"}}, std::nullopt},
        {{{"Content-Length", "2097153"}}, Refusal{413, too_long}},
        {{{"Content-Length", "+5"}}, Refusal{400, read_failed}},
        {{{"Transfer-Encoding", "chunked"}}, std::nullopt},
        {{{"TRANSFER-ENCODING", "Chunked"}}, std::nullopt},
        // Framings the server cannot read would leave the connection out of step.
        {{{"Transfer-Encoding", "gzip, chunked"}}, Refusal{400, read_failed}},
        {{{"Transfer-Encoding", "identity"}}, Refusal{400, read_failed}},
        {{{"Transfer-Encoding", "gzip"}, {"Transfer-Encoding", "chunked"}},
         Refusal{400, read_failed}},
    };
    for (const auto& c : cases) {
        const HttpRequest request = json_request(c.headers);
        EXPECT_EQ(refusal_before_body(request), c.refusal)
            << (c.headers.empty() ? "" : c.headers[0].second);
    }
    // The content type is looked at first.
    HttpRequest untyped{"POST", "/v1/ask", "/v1/ask", {{"Transfer-Encoding", "gzip"}}, {}};
    EXPECT_EQ(refusal_before_body(untyped),
              (Refusal{415, "Expected request with `Content-Type: application/json`"}));
}

Refusal refusal_for(std::string_view body) {
    auto decoded = core::read_ask_request(body);
    EXPECT_FALSE(decoded.has_value()) << body;
    return decode_refusal(decoded.error());
}

TEST(ApiExtract, SyntaxFaultsAre400AndMisfitsAre422) {
    const struct {
        const char* body;
        int status;
        const char* text;
    } cases[] = {
        {"", 400,
         "Failed to parse the request body as JSON: EOF while parsing a value at line 1 column 0"},
        {"{}", 422,
         "Failed to deserialize the JSON body into the target type: missing field `message` at "
         "line 1 column 2"},
        {"{\"message\":\"x\",\"context\":{\"is_admin\":\"yes\"}}", 422,
         "Failed to deserialize the JSON body into the target type: context.is_admin: invalid "
         "type: string \"yes\", expected a boolean at line 1 column 42"},
        {"{\"message\":\"x\" \"mode\":1}", 400,
         "Failed to parse the request body as JSON: expected `,` or `}` at line 1 column 16"},
    };
    for (const auto& c : cases) {
        const Refusal refusal = refusal_for(c.body);
        EXPECT_EQ(refusal.status, c.status) << c.body;
        EXPECT_EQ(refusal.text, c.text) << c.body;
    }
}

TEST(ApiExtract, ProviderTestRequestTakesEveryEmptyForm) {
    for (const char* body : {"{}", "[]", "{\"provider\":null}", "[null]", "{} trailing"}) {
        const auto request = read_provider_test_request(body);
        ASSERT_TRUE(request.has_value()) << body;
        EXPECT_FALSE(request->provider.has_value()) << body;
    }
    const auto named = read_provider_test_request("[\"ollama\"]");
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->provider, "ollama");
    const auto wrong = read_provider_test_request("{\"provider\":5}");
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(decode_refusal(wrong.error()).status, 422);
}

TEST(ApiExtract, AnswerBodiesKeepTheirKeyOrder) {
    EXPECT_EQ(serialize_health_response({"ok", "velk-api"}),
              "{\"status\":\"ok\",\"service\":\"velk-api\"}");
    EXPECT_EQ(serialize_provider_test_response({"custom", "not configured", "error", "m"}),
              "{\"provider\":\"custom\",\"endpoint\":\"not configured\",\"status\":\"error\","
              "\"message\":\"m\"}");
}

}  // namespace
}  // namespace velk::api
