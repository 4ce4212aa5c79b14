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

constexpr std::string_view k_no_answer_text = "the model sent no answer text";

std::optional<std::string> block_reason(const ReplyNotes& notes) {
    if ((notes.candidates && !notes.candidates->empty()) || !notes.promptFeedback) {
        return std::nullopt;
    }
    return notes.promptFeedback->blockReason;
}

const CandidateNote* first_candidate(const ReplyNotes& notes) {
    return notes.candidates && !notes.candidates->empty() ? &notes.candidates->front() : nullptr;
}

// Why the first candidate holds no answer text: the reason it stopped for, or none given.
std::string why_no_text(const CandidateNote& candidate) {
    if (candidate.finishReason && *candidate.finishReason != "STOP") {
        return "reply stopped: " + *candidate.finishReason;
    }
    return std::string(k_no_answer_text);
}

}  // namespace

Result<std::string, std::string> read_gemini_reply(std::string_view body) {
    const auto notes = read_record<ReplyNotes>(body);
    const CandidateNote* candidate = notes ? first_candidate(*notes) : nullptr;
    if (notes) {
        if (auto reason = block_reason(*notes)) {
            return Unexpected("prompt blocked: " + *reason);
        }
        // Cut by the token limit: whatever text came is not the whole answer.
        if (candidate && candidate->finishReason == "MAX_TOKENS") {
            return Unexpected("reply stopped: MAX_TOKENS");
        }
    }
    if (auto reply = parse_gemini_response(body)) {
        std::string text = gemini_reply_text(*reply);
        if (text.empty() && candidate) {
            return Unexpected(why_no_text(*candidate));
        }
        return text;
    }
    if (candidate && (!candidate->content || !candidate->content->parts)) {
        return Unexpected(why_no_text(*candidate));
    }
    return Unexpected(http_decode_error(body).text);
}

}  // namespace velk::core
