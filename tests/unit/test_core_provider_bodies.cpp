/*
 * Tests the body code for the two provider formats: request builders that serialise compactly, and
 * reply parsers whose result is checked before a separate accessor pulls the text out. A reply
 * either parses whole or the parse fails, so the accessor runs on a parsed value.
 */
#include "core/provider/bodies.hpp"

#include <gtest/gtest.h>

namespace velk::core {
namespace {

// The gemini system text is the first argument but comes after contents in the body, so key order
// follows the body's fields rather than the arguments.
TEST(ProviderBodies, RequestsAreCompactWithKeysInFieldOrder) {
    EXPECT_EQ(write_gemini_request(gemini_request("S \"q\"", "U\n")),
              R"({"contents":[{"role":"user","parts":[{"text":"U\n"}]}],)"
              R"("systemInstruction":{"parts":[{"text":"S \"q\""}]}})");
    EXPECT_EQ(write_openai_request(openai_request("m", "S", "U")),
              R"({"model":"m","messages":[{"role":"system","content":"S"},)"
              R"({"role":"user","content":"U"}]})");
}

// Only the first candidate is read, and its text parts are joined; unknown fields are ignored, and
// missing, null or empty candidates give empty text. The nested-array row shows an array accepted
// in place of an object, its elements taken by position, and the last row shows trailing white
// space is allowed.
TEST(ProviderBodies, GeminiReplyTextJoinsThePartsOfTheFirstCandidate) {
    struct Case {
        const char* body;
        const char* text;
    };
    const Case cases[] = {
        {R"({"candidates":[{"content":{"parts":[{"text":"Hola"},{"text":" mundo"}],"role":"model"},)"
         R"("finishReason":"STOP","safetyRatings":[]},{"content":{"parts":[{"text":"otro"}]}}],)"
         R"("usageMetadata":{"totalTokenCount":5}})",
         "Hola mundo"},
        {"{}", ""},
        {R"({"candidates":null})", ""},
        {R"({"candidates":[]})", ""},
        {R"([[[[[{"text":"a"}]]]]])", "a"},
        {"{\"candidates\":[]}\r\n\t ", ""},
    };
    for (const Case& c : cases) {
        auto reply = parse_gemini_response(c.body);
        ASSERT_TRUE(reply) << c.body << ": " << reply.error().text();
        EXPECT_EQ(gemini_reply_text(*reply), c.text) << c.body;
    }
}

// The same rules hold for chat: the first choice's message content is taken, and a positional
// array can stand for a choice and its message.
TEST(ProviderBodies, ChatReplyTextIsTheFirstChoiceContent) {
    struct Case {
        const char* body;
        const char* text;
    };
    const Case cases[] = {
        {R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":"uno"},)"
         R"("finish_reason":"stop"},{"message":{"role":"assistant","content":"dos"}}],"usage":{}})",
         "uno"},
        {"{}", ""},
        {R"({"choices":null})", ""},
        {R"({"choices":[]})", ""},
        {R"({"choices":[[["assistant","arr"]]]})", "arr"},
    };
    for (const Case& c : cases) {
        auto reply = parse_openai_response(c.body);
        ASSERT_TRUE(reply) << c.body << ": " << reply.error().text();
        EXPECT_EQ(openai_reply_text(*reply), c.text) << c.body;
    }
}

// Parsing is strict, and one bad element sinks the reply even beside a good one. In gemini this
// covers a candidate without content, content without parts, a repeated key, trailing text,
// unbalanced brackets and a bare string. In chat it covers null content, a missing role, a delta,
// a short positional array and choices given as an object.
TEST(ProviderBodies, OneBadElementRefusesTheWholeReply) {
    const char* gemini[] = {
        R"({"candidates":[{"content":{"parts":[{"text":"a"}]}},{"finishReason":"SAFETY"}]})",
        R"({"candidates":[{"content":{}}]})",
        R"({"candidates":[{"content":{"parts":[{"text":"a","text":"b"}]}}]})",
        R"({"candidates":[]} x)",
        R"({"candidates":[]]})",
        R"("candidates")",
        R"([[],1])",
    };
    for (const char* body : gemini) {
        EXPECT_FALSE(parse_gemini_response(body)) << body;
    }
    const char* chat[] = {
        R"({"choices":[{"message":{"role":"assistant","content":null}}]})",
        R"({"choices":[{"message":{"content":"a"}}]})",
        R"({"choices":[{"delta":{}}]})",
        R"({"choices":[[["assistant"]]]})",
        R"({"choices":{}})",
    };
    for (const char* body : chat) {
        EXPECT_FALSE(parse_openai_response(body)) << body;
    }
}

}  // namespace
}  // namespace velk::core
