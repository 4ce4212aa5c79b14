#include "core/provider/chat_reply.hpp"

#include <optional>
#include <tuple>
#include <vector>

#include "core/http/client.hpp"
#include "core/json/lenient.hpp"
#include "core/provider/bodies.hpp"
#include "core/provider/reasoning.hpp"

namespace velk::core {

namespace {

// What a body says about itself beyond the reply records, each part read only when it has the
// expected shape.
struct ErrorNote {
    std::optional<std::string> message;
};

struct MessageNote {
    std::optional<std::string> content;
    std::optional<std::string> refusal;
    bool tool_calls = false;
};

struct ChoiceNote {
    std::optional<MessageNote> message;
    std::optional<std::string> finish_reason;
    std::optional<std::string> error;
};

struct ReplyNotes {
    std::optional<std::string> error;
    std::optional<std::vector<ChoiceNote>> choices;
};

}  // namespace

template <>
struct JsonRecord<ErrorNote> {
    static constexpr std::string_view name = "ErrorNote";
    static constexpr auto fields =
        std::make_tuple(optional<TextIfAny>("message", &ErrorNote::message));
};

namespace {

// A provider's error: a text, or an object whose "message" is one.
struct ErrorText {
    static std::string expected() { return "an error"; }
    static bool read(JsonReader& reader, std::optional<std::string>& out) {
        JsonReader::Next next{};
        if (!reader.peek(next)) {
            return false;
        }
        if (next == JsonReader::Next::Object) {
            std::optional<ErrorNote> note;
            if (!RecordIfAny<ErrorNote>::read(reader, note)) {
                return false;
            }
            out = note->message;
            return true;
        }
        return TextIfAny::read(reader, out);
    }
};

}  // namespace

template <>
struct JsonRecord<MessageNote> {
    static constexpr std::string_view name = "MessageNote";
    static constexpr auto fields =
        std::make_tuple(optional<TextIfAny>("content", &MessageNote::content),
                        optional<TextIfAny>("refusal", &MessageNote::refusal),
                        defaulted<Present>("tool_calls", &MessageNote::tool_calls, false));
};

template <>
struct JsonRecord<ChoiceNote> {
    static constexpr std::string_view name = "ChoiceNote";
    static constexpr auto fields =
        std::make_tuple(optional<RecordIfAny<MessageNote>>("message", &ChoiceNote::message),
                        optional<TextIfAny>("finish_reason", &ChoiceNote::finish_reason),
                        optional<ErrorText>("error", &ChoiceNote::error));
};

template <>
struct JsonRecord<ReplyNotes> {
    static constexpr std::string_view name = "ReplyNotes";
    static constexpr auto fields =
        std::make_tuple(optional<ErrorText>("error", &ReplyNotes::error),
                        optional<ListIfAny<ChoiceNote>>("choices", &ReplyNotes::choices));
};

namespace {

std::optional<ReplyNotes> read_notes(std::string_view body) {
    auto notes = read_record<ReplyNotes>(body);
    return notes ? std::optional(std::move(*notes)) : std::nullopt;
}

const ChoiceNote* first_choice(const ReplyNotes& notes) {
    return notes.choices && !notes.choices->empty() ? &notes.choices->front() : nullptr;
}

std::optional<std::string> reported_error(const ReplyNotes& notes) {
    const ChoiceNote* choice = first_choice(notes);
    if (choice && choice->finish_reason == "error") {
        return choice->error ? *choice->error : notes.error.value_or("finish_reason error");
    }
    const bool has_text = choice && choice->message && choice->message->content;
    if (notes.error && !has_text) {
        return notes.error;
    }
    return std::nullopt;
}

std::optional<std::string> reason_for_no_text(const ReplyNotes& notes) {
    const ChoiceNote* choice = first_choice(notes);
    if (!choice || !choice->message || choice->message->content) {
        return std::nullopt;
    }
    if (choice->message->refusal) {
        return "the model refused: " + *choice->message->refusal;
    }
    if (choice->finish_reason && *choice->finish_reason != "stop") {
        return "reply stopped: " + *choice->finish_reason;
    }
    if (choice->message->tool_calls) {
        return std::string("reply stopped: tool_calls");
    }
    return std::nullopt;
}

}  // namespace

Result<std::string, std::string> read_chat_reply(std::string_view body) {
    const std::optional<ReplyNotes> notes = read_notes(body);
    if (notes) {
        if (auto reported = reported_error(*notes)) {
            return Unexpected("provider error in a 2xx reply: " + *reported);
        }
    }
    if (auto reply = parse_openai_response(body)) {
        return std::string(without_reasoning(openai_reply_text(*reply)));
    }
    if (notes) {
        if (auto reason = reason_for_no_text(*notes)) {
            return Unexpected(std::move(*reason));
        }
    }
    return Unexpected(http_decode_error().text);
}

}  // namespace velk::core
