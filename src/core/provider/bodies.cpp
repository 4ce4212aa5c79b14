/*
 * Binds the provider request and reply structs to JSON through JsonRecord specializations, each
 * giving a record name and a tuple of key and member pairs, and wraps write_record and
 * read_record. The request builders fill the structs for a single system-plus-user question. The
 * write functions turn those structs into bodies, the parse functions read whole replies, and the
 * reply-text functions pull the answer out of a parsed reply. Gemini reply parts get their own
 * JsonValue reader so that they accept both the object form and the form a request part reads in.
 */
#include "core/provider/bodies.hpp"

#include <tuple>

#include "core/json/lenient.hpp"
#include "core/json/record.hpp"

namespace velk::core {

template <>
struct JsonRecord<GeminiPart> {
    static constexpr std::string_view name = "GeminiPart";
    static constexpr auto fields = std::make_tuple(required("text", &GeminiPart::text));
};

template <>
struct JsonRecord<GeminiContent> {
    static constexpr std::string_view name = "GeminiContent";
    // The tuple order is the key order of the written body, so "role" comes before "parts".
    static constexpr auto fields = std::make_tuple(optional("role", &GeminiContent::role),
                                                   required("parts", &GeminiContent::parts));
};

template <>
struct JsonRecord<GeminiRequest> {
    static constexpr std::string_view name = "GeminiRequest";
    static constexpr auto fields =
        std::make_tuple(required("contents", &GeminiRequest::contents),
                        optional("systemInstruction", &GeminiRequest::systemInstruction));
};

// Read leniently: a part of another kind than text reads as one without text.
template <>
struct JsonRecord<GeminiReplyPart> {
    // Uses the same name as the request part record, so both kinds of part carry one name wherever
    // the record name is reported.
    static constexpr std::string_view name = "GeminiPart";
    // When "thought" is absent the flag is false.
    static constexpr auto fields =
        std::make_tuple(optional<TextIfAny>("text", &GeminiReplyPart::text),
                        defaulted<FlagIfAny>("thought", &GeminiReplyPart::thought, false));
};

// The flag exists only in the object form; the array form stays the one-element form of a
// request part.
template <>
struct JsonValue<GeminiReplyPart> {
    // Reports the same expected form as a request part, which matches the non-object branch of
    // read.
    static std::string expected() { return JsonValue<GeminiPart>::expected(); }
    static bool read(JsonReader& reader, GeminiReplyPart& out) {
        JsonReader::Next next{};
        // Only peeks, so the reader still stands before the value and either branch can consume it
        // whole. A failed peek fails the read.
        if (!reader.peek(next)) {
            return false;
        }
        if (next == JsonReader::Next::Object) {
            // The object form is read field by field into out through the record above.
            return reader.begin_object() && detail::read_record_object(reader, out);
        }
        // Any other form is read exactly as a request part. The result takes that part's text, and
        // thought is false because that form has no flag.
        GeminiPart part;
        if (!JsonValue<GeminiPart>::read(reader, part)) {
            return false;
        }
        out = GeminiReplyPart{std::move(part.text), false};
        return true;
    }
};

template <>
struct JsonRecord<GeminiCandidateContent> {
    static constexpr std::string_view name = "GeminiCandidateContent";
    static constexpr auto fields =
        std::make_tuple(required("parts", &GeminiCandidateContent::parts));
};

template <>
struct JsonRecord<GeminiCandidate> {
    static constexpr std::string_view name = "GeminiCandidate";
    static constexpr auto fields = std::make_tuple(required("content", &GeminiCandidate::content));
};

template <>
struct JsonRecord<GeminiResponse> {
    static constexpr std::string_view name = "GeminiResponse";
    static constexpr auto fields =
        std::make_tuple(optional("candidates", &GeminiResponse::candidates));
};

template <>
struct JsonRecord<OpenAIMessage> {
    static constexpr std::string_view name = "OpenAIMessage";
    static constexpr auto fields = std::make_tuple(required("role", &OpenAIMessage::role),
                                                   required("content", &OpenAIMessage::content));
};

template <>
struct JsonRecord<OpenAIRequest> {
    static constexpr std::string_view name = "OpenAIRequest";
    static constexpr auto fields = std::make_tuple(required("model", &OpenAIRequest::model),
                                                   required("messages", &OpenAIRequest::messages));
};

template <>
struct JsonRecord<OpenAIChoice> {
    static constexpr std::string_view name = "OpenAIChoice";
    static constexpr auto fields = std::make_tuple(required("message", &OpenAIChoice::message));
};

template <>
struct JsonRecord<OpenAIResponse> {
    static constexpr std::string_view name = "OpenAIResponse";
    static constexpr auto fields = std::make_tuple(optional("choices", &OpenAIResponse::choices));
};

GeminiRequest gemini_request(std::string_view system_prompt, std::string_view user_prompt) {
    GeminiRequest request;
    // A single user turn. The system prompt goes into systemInstruction with no role, not into
    // contents.
    request.contents.push_back(GeminiContent{"user", {GeminiPart{std::string(user_prompt)}}});
    request.systemInstruction =
        GeminiContent{std::nullopt, {GeminiPart{std::string(system_prompt)}}};
    return request;
}

OpenAIRequest openai_request(std::string_view model, std::string_view system_prompt,
                             std::string_view user_prompt) {
    // The system message comes first, then the user message.
    return OpenAIRequest{std::string(model),
                         {OpenAIMessage{"system", std::string(system_prompt)},
                          OpenAIMessage{"user", std::string(user_prompt)}}};
}

std::string write_gemini_request(const GeminiRequest& request) {
    return write_record(request);
}

std::string write_openai_request(const OpenAIRequest& request) {
    return write_record(request);
}

Result<GeminiResponse, DecodeError> parse_gemini_response(std::string_view text) {
    return read_record<GeminiResponse>(text);
}

Result<OpenAIResponse, DecodeError> parse_openai_response(std::string_view text) {
    return read_record<OpenAIResponse>(text);
}

std::string gemini_reply_text(const GeminiResponse& response) {
    std::string text;
    // Only the first candidate counts. For example, parts {text "a", thought true}, {text "b"},
    // {no text} and {text "c"} give "bc".
    if (response.candidates && !response.candidates->empty()) {
        for (const GeminiReplyPart& part : response.candidates->front().content.parts) {
            if (!part.thought && part.text) {
                text += *part.text;
            }
        }
    }
    return text;
}

std::string openai_reply_text(const OpenAIResponse& response) {
    // A missing "choices" key and an empty array both give an empty string, the same result as an
    // empty content.
    if (!response.choices || response.choices->empty()) {
        return {};
    }
    return response.choices->front().message.content;
}

}  // namespace velk::core
