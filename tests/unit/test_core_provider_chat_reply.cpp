/*
 * Pins down read_chat_reply on a table of chat-completion bodies shaped as servers send them. Each
 * ReplyShape row gives a label, a body, the expected answer text and the expected error text,
 * empty when there is none. expect_reply_shapes runs the reader on every row. choice and content
 * build a full one-choice completion around a message, so each row writes only the part under
 * test.
 */
#include "core/provider/chat_reply.hpp"

#include <gtest/gtest.h>

#include <string>

#include "reply_shapes.hpp"

namespace velk::core {
namespace {

// Wraps a message object in a complete response with id, usage and finish_reason. extra is spliced
// in right after finish_reason, so it must start with a comma.
std::string choice(const std::string& message, const std::string& finish = "stop",
                   const std::string& extra = "") {
    return R"({"id":"chatcmpl-1","object":"chat.completion","created":1,"model":"m",)"
           R"("choices":[{"index":0,"message":)" +
           message + R"(,"finish_reason":")" + finish + "\"" + extra +
           R"(}],"usage":{"prompt_tokens":1,"completion_tokens":1,"total_tokens":2}})";
}

// Takes raw JSON, so a string must be passed with its quotes, while null passes as null.
std::string content(const std::string& json_text) {
    return R"({"role":"assistant","content":)" + json_text + "}";
}

TEST(ChatReply, ShapesThatServersSend) {
    // The answer escaped for use inside a JSON string literal.
    const std::string answer = R"({\"answer_type\":\"info\",\"risk\":\"low\",\"summary\":\"ok\"})";
    // What the reader should return once the content string is decoded.
    const std::string answer_text = R"({"answer_type":"info","risk":"low","summary":"ok"})";
    // Reasoning is dropped: a think block, text before a closing tag with no opening one, a field
    // of its own, or thinking parts. Text after it is kept as is, newlines and fences included. A
    // top-level error wins unless a choice has text, but finish_reason error always fails,
    // preferring the choice's own message. Errors without a text message show their JSON, cut to
    // 300 characters. length, tool_calls and content_filter stop the reply, except filtered text
    // that survives. Reasoning alone means no answer text, and an empty string or no choices is an
    // empty answer.
    const ReplyShape shapes[] = {
        {"plain", choice(content("\"" + answer + "\"")), answer_text, ""},
        {"reasoning before the answer (Ollama, llama.cpp)",
         choice(content(R"("<think>\nI need JSON like {\"summary\": \"...\"}.\n</think>\n)" +
                        answer + "\"")),
         "\n" + answer_text, ""},
        {"reasoning without its opening tag (vLLM)",
         choice(content(R"("Okay, {x}.\n</think>\n\n```json\n)" + answer + R"(\n```")")),
         "\n\n```json\n" + answer_text + "\n```", ""},
        {"reasoning in a field of its own",
         choice(R"({"role":"assistant","reasoning_content":"{hmm}","content":")" + answer + "\"}"),
         answer_text, ""},
        {"no choices", R"({"choices":[]})", "", ""},
        {"an error beside a choice with text",
         R"({"error":"late",)" + choice(content("\"hi\"")).substr(1), "hi", ""},
        {"LM Studio on a path without /v1",
         R"j({"error":"Unexpected endpoint or method. (POST /chat/completions)"})j", "",
         "provider error in a 2xx reply: Unexpected endpoint or method. (POST /chat/completions)"},
        {"OpenRouter, failed upstream",
         R"({"error":{"message":"Provider returned error","code":502,"metadata":{"raw":"x"}}})", "",
         "provider error in a 2xx reply: Provider returned error"},
        {"OpenRouter, error beside a choice without text",
         R"({"error":{"message":"overloaded","code":503},"choices":[{"message":)"
         R"({"role":"assistant","content":null}}]})",
         "", "provider error in a 2xx reply: overloaded"},
        {"OpenRouter, a choice that ended in an error",
         choice(
             content("\"\""), "error",
             R"(,"native_finish_reason":"error","error":{"code":502,"message":"Upstream idle"})"),
         "", "provider error in a 2xx reply: Upstream idle"},
        {"a choice that ended in an error, the message at the top",
         R"({"error":{"message":"top"},"choices":[{"message":{"role":"assistant","content":"x"},)"
         R"("finish_reason":"error"}]})",
         "", "provider error in a 2xx reply: top"},
        {"a choice that ended in an error, no message", choice(content("\"partial\""), "error"), "",
         "provider error in a 2xx reply: finish_reason error"},
        {"a refusal",
         choice(R"({"role":"assistant","content":null,"refusal":"I can't help with that."})"), "",
         "the model refused: I can't help with that."},
        {"tool calls",
         choice(R"({"role":"assistant","content":null,"tool_calls":[{"id":"call_1",)"
                R"("type":"function","function":{"name":"run","arguments":"{}"}}]})",
                "tool_calls"),
         "", "reply stopped: tool_calls"},
        {"tool calls ended as a stop", choice(R"({"role":"assistant","tool_calls":[{"id":"c"}]})"),
         "", "reply stopped: tool_calls"},
        {"filtered", choice(content("null"), "content_filter"), "",
         "reply stopped: content_filter"},
        {"filtered to an empty text", choice(content("\"\""), "content_filter"), "",
         "reply stopped: content_filter"},
        {"filtered, with text kept", choice(content("\"ls\""), "content_filter"), "ls", ""},
        {"cut", choice(R"({"role":"assistant"})", "length"), "", "reply stopped: length"},
        {"cut, with text", choice(content(R"("find /var/log -delete\nrm -rf /home/us")"), "length"),
         "", "reply stopped: length"},
        {"cut inside reasoning", choice(content(R"("<think>\nthe user wants {")"), "length"), "",
         "reply stopped: length"},
        // Content as a list of parts: text parts joined, reasoning parts left out.
        {"content parts",
         choice(
             R"({"role":"assistant","content":[{"type":"thinking","thinking":[{"type":"text",)"
             R"("text":"{hmm}"}]},{"type":"text","text":"{\"a\":"},{"type":"text","text":"1}"}]})"),
         R"({"a":1})", ""},
        {"content parts, reasoning only",
         choice(R"({"role":"assistant","content":[{"type":"thinking","thinking":"x"}]})"), "",
         "the model sent no answer text"},
        {"reasoning only, in a field of its own",
         choice(R"({"role":"assistant","content":null,"reasoning_content":"I think {x}"})"), "",
         "the model sent no answer text"},
        {"reasoning only, in the content", choice(content(R"("<think>a</think>\n  ")")), "",
         "the model sent no answer text"},
        {"an unclosed block that stopped", choice(content(R"("<think>still")")), "",
         "the model sent no answer text"},
        // Empty answers are answers; the client refuses to take them for code.
        {"empty content", choice(content("\"\"")), "", ""},
        {"usage only", R"({"usage":{"prompt_tokens":1}})", "", ""},
        // Errors that say nothing in words are named by their JSON text.
        {"an empty error object", R"({"error":{}})", "", "provider error in a 2xx reply: {}"},
        {"an error whose message is no text", R"({"error":{"message":5}})", "",
         R"(provider error in a 2xx reply: {"message":5})"},
        {"an error list", R"({"error":[1],"choices":[]})", "",
         "provider error in a 2xx reply: [1]"},
        {"an error object without message", R"({"error":{"code":500},"choices":[{}]})", "",
         R"(provider error in a 2xx reply: {"code":500})"},
        {"a long error value", R"({"error":[")" + std::string(400, 'x') + "\"]}", "",
         "provider error in a 2xx reply: [\"" + std::string(298, 'x')},
        {"no error at all", R"({"error":null,"choices":[]})", "", ""},
        // Bodies that say nothing of why keep the decoding error, with what came when it has a
        // name.
        {"null content", choice(content("null")), "", "error decoding response body"},
        {"a stream chunk", R"({"choices":[{"delta":{"content":"x"},"finish_reason":null}]})", "",
         "error decoding response body"},
        {"an HTML page", "<!DOCTYPE html>\r\n<html><h1>OK</h1></html>", "",
         "error decoding response body: an HTML page"},
        {"an event stream", "data: {\"choices\":[]}\n\ndata: [DONE]\n\n", "",
         "error decoding response body: an event stream"},
        {"a gzip body", std::string("\x1f\x8b\x08\x00\x00", 5), "",
         "error decoding response body: a gzip body"},
        {"no body", "", "", "error decoding response body: no body"},
        {"bytes that are not UTF-8", "\xff\xfe{", "",
         "error decoding response body: bytes that are not UTF-8"},
    };
    // Bodies that are not JSON get a decoding error, with a name added when their start identifies
    // them (an HTML page, an event stream, a gzip body, no body, or bytes that are not UTF-8).
    // Valid JSON of the wrong shape, such as null content or a stream chunk, gets the bare
    // decoding error.
    expect_reply_shapes(read_chat_reply, shapes);
}

}  // namespace
}  // namespace velk::core
