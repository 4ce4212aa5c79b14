#include "core/provider/gemini_reply.hpp"

#include <gtest/gtest.h>

#include <string>

#include "reply_shapes.hpp"

namespace velk::core {
namespace {

const std::string k_usage =
    R"("usageMetadata":{"promptTokenCount":8,"totalTokenCount":8},"modelVersion":"gemini-2.5-flash")";
const std::string k_ratings =
    R"("safetyRatings":[{"category":"HARM_CATEGORY_DANGEROUS_CONTENT","probability":"HIGH",)"
    R"("blocked":true}])";

TEST(GeminiReply, ShapesThatGeminiSends) {
    const ReplyShape shapes[] = {
        {"parts joined",
         R"({"candidates":[{"content":{"parts":[{"text":"Hola"},{"text":" mundo"}],)"
         R"("role":"model"},"finishReason":"STOP","index":0}],)" +
             k_usage + "}",
         "Hola mundo", ""},
        {"a thought part",
         R"({"candidates":[{"content":{"parts":[{"text":"**Planning** {\"risk\":\"low\"}",)"
         R"("thought":true},{"text":"{\"a\":1}","thoughtSignature":"c2ln"}],"role":"model"},)"
         R"("finishReason":"STOP"}]})",
         R"({"a":1})", ""},
        {"thought false and odd flags",
         R"({"candidates":[{"content":{"parts":[{"text":"a","thought":false},)"
         R"({"text":"b","thought":null},{"text":"c","thought":"yes"}]}}]})",
         "abc", ""},
        {"no candidates", R"({"promptFeedback":{},)" + k_usage + "}", "", ""},
        {"candidates beside a block reason",
         R"({"candidates":[{"content":{"parts":[{"text":"x"}]}}],)"
         R"("promptFeedback":{"blockReason":"OTHER"}})",
         "x", ""},
        {"a blocked prompt",
         R"({"promptFeedback":{"blockReason":"PROHIBITED_CONTENT",)" + k_ratings + "}," + k_usage +
             "}",
         "", "prompt blocked: PROHIBITED_CONTENT"},
        {"a blocked prompt, empty candidates",
         R"({"candidates":[],"promptFeedback":{"blockReason":"SAFETY"}})", "",
         "prompt blocked: SAFETY"},
        {"a candidate stopped for safety",
         R"({"candidates":[{"finishReason":"SAFETY","index":0,)" + k_ratings + "}]," + k_usage +
             "}",
         "", "reply stopped: SAFETY"},
        {"a candidate cut by the token limit",
         R"({"candidates":[{"content":{"role":"model"},"finishReason":"MAX_TOKENS","index":0}],)" +
             k_usage + "}",
         "", "reply stopped: MAX_TOKENS"},
        {"a recitation", R"({"candidates":[{"content":{},"finishReason":"RECITATION"}]})", "",
         "reply stopped: RECITATION"},
        {"a candidate cut by the token limit, with text",
         R"({"candidates":[{"content":{"parts":[{"text":"rm -rf /home/us"}],"role":"model"},)"
         R"("finishReason":"MAX_TOKENS"}]})",
         "", "reply stopped: MAX_TOKENS"},
        {"parts without text are skipped",
         R"({"candidates":[{"content":{"parts":[{"functionCall":{"name":"f"}},{"text":"a"},)"
         R"({"thoughtSignature":"c2ln"},{"text":"b","thought":false}]},"finishReason":"STOP"}]})",
         "ab", ""},
        {"a part without text, stopped for safety",
         R"({"candidates":[{"content":{"parts":[{"inlineData":{}}]},"finishReason":"SAFETY"}]})",
         "", "reply stopped: SAFETY"},
        {"stopped without parts",
         R"({"candidates":[{"content":{"role":"model"},)"
         R"("finishReason":"STOP"}]})",
         "", "the model sent no answer text"},
        {"stopped without content", R"({"candidates":[{"finishReason":"STOP"}]})", "",
         "the model sent no answer text"},
        {"thoughts only",
         R"({"candidates":[{"content":{"parts":[{"text":"hmm","thought":true}]},)"
         R"("finishReason":"STOP"}]})",
         "", "the model sent no answer text"},
        // Bodies that say nothing of why keep the decoding error.
        {"not JSON", "<html>\r\n</html>", "", "error decoding response body: an HTML page"},
    };
    expect_reply_shapes(read_gemini_reply, shapes);
}

}  // namespace
}  // namespace velk::core
