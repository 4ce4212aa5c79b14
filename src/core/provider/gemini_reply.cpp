#include "core/provider/gemini_reply.hpp"

#include <optional>
#include <tuple>
#include <vector>

#include "core/http/client.hpp"
#include "core/json/lenient.hpp"
#include "core/provider/bodies.hpp"

namespace velk::core {

namespace {

// What a body says about itself beyond the reply records, each part read only when it has the
// expected shape.
struct ContentNote {
    bool parts = false;
};

struct CandidateNote {
    std::optional<ContentNote> content;
    std::optional<std::string> finishReason;
};

struct FeedbackNote {
    std::optional<std::string> blockReason;
};

struct ReplyNotes {
    std::optional<std::vector<CandidateNote>> candidates;
    std::optional<FeedbackNote> promptFeedback;
};

}  // namespace

template <>
struct JsonRecord<ContentNote> {
    static constexpr std::string_view name = "ContentNote";
    static constexpr auto fields =
        std::make_tuple(defaulted<Present>("parts", &ContentNote::parts, false));
};

template <>
struct JsonRecord<CandidateNote> {
    static constexpr std::string_view name = "CandidateNote";
    static constexpr auto fields =
        std::make_tuple(optional<RecordIfAny<ContentNote>>("content", &CandidateNote::content),
                        optional<TextIfAny>("finishReason", &CandidateNote::finishReason));
};

template <>
struct JsonRecord<FeedbackNote> {
    static constexpr std::string_view name = "FeedbackNote";
    static constexpr auto fields =
        std::make_tuple(optional<TextIfAny>("blockReason", &FeedbackNote::blockReason));
};

template <>
struct JsonRecord<ReplyNotes> {
    static constexpr std::string_view name = "ReplyNotes";
    static constexpr auto fields = std::make_tuple(
        optional<ListIfAny<CandidateNote>>("candidates", &ReplyNotes::candidates),
        optional<RecordIfAny<FeedbackNote>>("promptFeedback", &ReplyNotes::promptFeedback));
};

namespace {

std::optional<std::string> block_reason(const ReplyNotes& notes) {
    if ((notes.candidates && !notes.candidates->empty()) || !notes.promptFeedback) {
        return std::nullopt;
    }
    return notes.promptFeedback->blockReason;
}

std::optional<std::string> stop_reason(const ReplyNotes& notes) {
    if (!notes.candidates || notes.candidates->empty()) {
        return std::nullopt;
    }
    const CandidateNote& candidate = notes.candidates->front();
    const bool without_parts = !candidate.content || !candidate.content->parts;
    if (!without_parts || !candidate.finishReason || *candidate.finishReason == "STOP") {
        return std::nullopt;
    }
    return candidate.finishReason;
}

}  // namespace

Result<std::string, std::string> read_gemini_reply(std::string_view body) {
    const auto notes = read_record<ReplyNotes>(body);
    if (notes) {
        if (auto reason = block_reason(*notes)) {
            return Unexpected("prompt blocked: " + *reason);
        }
    }
    if (auto reply = parse_gemini_response(body)) {
        return gemini_reply_text(*reply);
    }
    if (notes) {
        if (auto reason = stop_reason(*notes)) {
            return Unexpected("reply stopped: " + *reason);
        }
    }
    return Unexpected(http_decode_error().text);
}

}  // namespace velk::core
