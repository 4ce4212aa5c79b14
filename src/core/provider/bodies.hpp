#pragma once

// The JSON bodies spoken with the model providers: Gemini's generateContent and the OpenAI-style
// chat completions. Requests are written compact, keys in field order; replies are read whole,
// every key they do not name ignored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/json/reader.hpp"

namespace velk::core {

struct GeminiPart {
    std::string text;

    bool operator==(const GeminiPart&) const = default;
};

struct GeminiContent {
    std::optional<std::string> role;
    std::vector<GeminiPart> parts;

    bool operator==(const GeminiContent&) const = default;
};

struct GeminiRequest {
    std::vector<GeminiContent> contents;
    std::optional<GeminiContent> systemInstruction;

    bool operator==(const GeminiRequest&) const = default;
};

// A part of a reply. A thinking model marks the parts that hold its reasoning with "thought": true;
// they are not part of the answer. A part may hold no text at all (a function call, a part that
// carries only a thought signature).
struct GeminiReplyPart {
    std::optional<std::string> text;
    bool thought = false;

    bool operator==(const GeminiReplyPart&) const = default;
};

struct GeminiCandidateContent {
    std::vector<GeminiReplyPart> parts;

    bool operator==(const GeminiCandidateContent&) const = default;
};

struct GeminiCandidate {
    GeminiCandidateContent content;

    bool operator==(const GeminiCandidate&) const = default;
};

struct GeminiResponse {
    std::optional<std::vector<GeminiCandidate>> candidates;

    bool operator==(const GeminiResponse&) const = default;
};

struct OpenAIMessage {
    std::string role;
    std::string content;

    bool operator==(const OpenAIMessage&) const = default;
};

struct OpenAIRequest {
    std::string model;
    std::vector<OpenAIMessage> messages;

    bool operator==(const OpenAIRequest&) const = default;
};

struct OpenAIChoice {
    OpenAIMessage message;

    bool operator==(const OpenAIChoice&) const = default;
};

struct OpenAIResponse {
    std::optional<std::vector<OpenAIChoice>> choices;

    bool operator==(const OpenAIResponse&) const = default;
};

// The Gemini request of one question: one "user" content with the user prompt, and the system
// prompt as a system instruction without a role.
GeminiRequest gemini_request(std::string_view system_prompt, std::string_view user_prompt);

// The chat request of one question: the system message, then the user message.
OpenAIRequest openai_request(std::string_view model, std::string_view system_prompt,
                             std::string_view user_prompt);

std::string write_gemini_request(const GeminiRequest& request);
std::string write_openai_request(const OpenAIRequest& request);

// Whole-text readers: one value, then nothing but white space.
Result<GeminiResponse, DecodeError> parse_gemini_response(std::string_view text);
Result<OpenAIResponse, DecodeError> parse_openai_response(std::string_view text);

// The texts of the first candidate's parts, thoughts and parts without text left out, joined
// without separator; empty without candidates.
std::string gemini_reply_text(const GeminiResponse& response);

// The content of the first choice's message; empty without choices.
std::string openai_reply_text(const OpenAIResponse& response);

}  // namespace velk::core
