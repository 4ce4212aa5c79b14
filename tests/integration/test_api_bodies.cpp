// How velk-api refuses request bodies before any handler runs.

#include <gtest/gtest.h>

#include <sstream>

#include "api_requests.hpp"
#include "harness.hpp"

namespace velk::test {
namespace {

using namespace std::chrono_literals;

// Names velk-cloud as the active provider; the tests here expect answers such as "Respuesta para:
// ver disco" from it without starting any fake provider.
constexpr const char* k_builtin_config = "[provider]\nactive = \"velk-cloud\"\n";

// Opens a fresh client for each call. The tests pass a null content_type where they mean no
// Content-Type header, and failure messages print it as "(none)".
Result<ClientReply, std::string> post_raw(const ApiServer& api, const std::string& path,
                                          const std::string& body, const char* content_type) {
    return api_client(api).post(path, body, content_type);
}

// The body is valid in every case, so only the header decides. application/json with a parameter
// passes, and so does a +json subtype. text/json and text/plain get 415, the same as a missing
// header.
TEST(ApiBodies, ContentTypeIsCheckedFirst) {
    ApiServer api(api_options(k_builtin_config, {}));
    const std::string valid = question_json("disco");
    const struct {
        const char* content_type;
        int status;
    } cases[] = {{nullptr, 415},
                 {"text/plain", 415},
                 {"text/json", 415},
                 {"application/json", 200},
                 {"application/json; charset=utf-8", 200},
                 {"application/vnd.velk+json", 200}};
    for (const auto& c : cases) {
        auto reply = post_raw(api, "/v1/ask", valid, c.content_type);
        // A transport failure stops the test here, because the checks below read from the reply.
        ASSERT_TRUE(reply) << (c.content_type ? c.content_type : "(none)");
        EXPECT_EQ(reply->status, c.status) << (c.content_type ? c.content_type : "(none)");
        // Only refusals carry the fixed plain-text message; answered cases are checked for their
        // status alone.
        if (c.status == 415) {
            EXPECT_EQ(reply->body, "Expected request with `Content-Type: application/json`");
            EXPECT_EQ(reply->header("Content-Type"), "text/plain; charset=utf-8");
        }
    }
}

// The gate is on and no token is sent, yet every case expects a decode error. Text that is not
// JSON gets 400. JSON of the wrong shape gets 422, such as a string where an object is expected or
// null for mode. For `{"message":` the text is 11 characters long, so the end of input is reported
// at column 11.
TEST(ApiBodies, DecodeFailuresNameTheirKindPathAndPosition) {
    ApiServer api(api_options(k_builtin_config, {{"VELK_REQUIRE_AUTH", "true"}}));
    const struct {
        std::string body;
        int status;
        const char* begins;
    } cases[] = {
        {"", 400, "Failed to parse the request body as JSON: EOF while parsing a value at line 1"},
        {"{\"message\":", 400,
         "Failed to parse the request body as JSON: message: EOF while parsing a value at line 1 "
         "column 11"},
        {"{}", 422,
         "Failed to deserialize the JSON body into the target type: missing field `message` at "
         "line 1 column"},
        {"{\"message\":\"x\",\"context\":{\"is_admin\":\"yes\"}}", 422,
         "Failed to deserialize the JSON body into the target type: context.is_admin: invalid "
         "type"},
        {"{\"message\":\"x\",\"mode\":null}", 422,
         "Failed to deserialize the JSON body into the target type: mode: invalid type: null, "
         "expected a string"},
        {"\"just text\"", 422,
         "Failed to deserialize the JSON body into the target type: invalid type"},
    };
    // With the gate on, malformed bodies still get the framework's refusal.
    for (const auto& c : cases) {
        auto reply = post_raw(api, "/v1/ask", c.body, "application/json");
        ASSERT_TRUE(reply) << c.body;
        EXPECT_EQ(reply->status, c.status) << c.body << " -> " << reply->body;
        // rfind with position 0 can only match at the start, so this is a prefix test. The text
        // after each prefix, such as the rest of an invalid-type message, is left free.
        EXPECT_EQ(reply->body.rfind(c.begins, 0), 0u) << c.body << " -> " << reply->body;
    }
}

// The second value is malformed, yet the answer comes from the first value alone.
TEST(ApiBodies, OnlyTheFirstValueIsRead) {
    ApiServer api(api_options(k_builtin_config, {}));
    const auto answer = ask_api(api, "/v1/ask", "{\"message\":\"ver disco\"} {\"x\": oops");
    EXPECT_EQ(answer.summary, "Respuesta para: ver disco");
}

TEST(ApiBodies, BodiesPastTwoMebibytesAreRefusedChunkedOrNot) {
    ApiServer api(api_options(k_builtin_config, {}));
    // 3 MiB of letters plus the 14 bytes around them makes 3145742 bytes, well past the 2 MiB
    // limit.
    const std::string big = "{\"message\":\"" + std::string(3 * 1024 * 1024, 'a') + "\"}";
    const std::string limit_text = "Failed to buffer the request body: length limit exceeded";

    auto sized = post_raw(api, "/v1/ask", big, "application/json");
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->status, 413);
    EXPECT_EQ(sized->body, limit_text);

    // Chunked framing gives no length up front, so the limit must be applied while the body is
    // read; the expected refusal is the same.
    ClientRequest chunked_request;
    chunked_request.method = "POST";
    chunked_request.target = "/v1/ask";
    chunked_request.headers = {{"Content-Type", "application/json"}};
    chunked_request.body = big;
    chunked_request.chunked = true;
    auto chunked = api_client(api).send(chunked_request);
    ASSERT_TRUE(chunked) << chunked.error();
    EXPECT_EQ(chunked->status, 413);
    EXPECT_EQ(chunked->body, limit_text);

    // The limit itself still fits; one byte more does not.
    std::string at_limit = "{\"message\":\"disco\"}";
    // Pads with spaces to exactly 2097152 bytes. Whitespace after the JSON value does not spoil
    // the parse, so a 200 shows that a body of exactly the limit is accepted.
    at_limit.resize(2 * 1024 * 1024, ' ');
    auto fits_exactly = post_raw(api, "/v1/ask", at_limit, "application/json");
    ASSERT_TRUE(fits_exactly);
    EXPECT_EQ(fits_exactly->status, 200);
    // 2097153 bytes, one past the limit.
    auto one_over = post_raw(api, "/v1/ask", at_limit + " ", "application/json");
    ASSERT_TRUE(one_over);
    EXPECT_EQ(one_over->status, 413);

    // 1048596 bytes in all, about half the limit, with " disco" at the end of the message.
    const std::string one_mebibyte =
        "{\"message\":\"" + std::string(1024 * 1024, 'a') + " disco\"}";
    auto fits = post_raw(api, "/v1/ask", one_mebibyte, "application/json");
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->status, 200);
}

// One client carries all nine requests. A 415 refusal must therefore leave the connection usable
// for the answer and the health check that follow it.
TEST(ApiBodies, KeptAliveConnectionsSurviveEveryAnswer) {
    ApiServer api(api_options(k_builtin_config, {}));
    auto client = api_client(api);
    for (int round = 0; round < 3; ++round) {
        auto refused = client.post("/v1/ask", question_json("x"), "text/plain");
        ASSERT_TRUE(refused) << refused.error();
        EXPECT_EQ(refused->status, 415);
        auto answered = client.post("/v1/ask", question_json("ver disco"), "application/json");
        ASSERT_TRUE(answered) << answered.error();
        EXPECT_EQ(answered->status, 200);
        auto health = client.get("/health");
        ASSERT_TRUE(health) << health.error();
        EXPECT_EQ(health->status, 200);
    }
}

TEST(ApiBodies, ChunkedFramingInAnyCaseAndNoOtherTransferCoding) {
    ApiServer api(api_options(k_builtin_config, {}));
    const std::string body = "{\"message\":\"ver disco\"}";
    // Frames the body as one chunk with its size in hex, so 23 bytes become "17". The zero chunk
    // that ends the body follows it.
    const auto request = [&](const std::string& coding) {
        return "POST /v1/ask HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
               "Transfer-Encoding: " +
               coding + "\r\n\r\n" + (std::ostringstream() << std::hex << body.size()).str() +
               "\r\n" + body + "\r\n0\r\n\r\n";
    };

    // The coding's name is read in any letter case, as HTTP has it.
    RawConnection kept(api.port());
    // The capitalized "Chunked" must still be read as chunked framing.
    ASSERT_TRUE(kept.send(request("Chunked")));
    const std::string answer = kept.read(k_patience, "Respuesta para: ver disco");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("Respuesta para: ver disco"), std::string::npos) << answer;

    // A coding the server cannot read is refused, and the server ends the connection: the
    // read ends at the close, long before a silence of its bound.
    RawConnection ended(api.port());
    // gzip is listed before chunked, and the server does not decode it, so the request gets 400.
    ASSERT_TRUE(ended.send(request("gzip, chunked")));
    const std::string refused = ended.read(k_patience);
    EXPECT_TRUE(ended.closed());
    EXPECT_EQ(refused.rfind("HTTP/1.1 400", 0), 0u) << refused;
    EXPECT_NE(refused.find("Failed to buffer the request body: error reading a body from "
                           "connection"),
              std::string::npos)
        << refused;
}

// The active provider is "nothing", yet the type and emptiness checks still come first: 415
// without the header and 400 for an empty body.
TEST(ApiBodies, ProviderTestNeedsABody) {
    ApiServer api(api_options("[provider]\nactive = \"nothing\"\n", {}));
    auto no_type = post_raw(api, "/v1/provider/test", "", nullptr);
    ASSERT_TRUE(no_type);
    EXPECT_EQ(no_type->status, 415);
    auto empty = post_raw(api, "/v1/provider/test", "", "application/json");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 400);
    // An empty object, an array and a null provider all get the same error, which names the
    // configured provider "nothing".
    for (const char* body : {"{}", "[]", "{\"provider\":null}"}) {
        auto reply = post_raw(api, "/v1/provider/test", body, "application/json");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->body,
                  "{\"provider\":\"nothing\",\"endpoint\":\"unknown\",\"status\":\"error\","
                  "\"message\":\"Unknown provider\"}");
    }
}

}  // namespace
}  // namespace velk::test
