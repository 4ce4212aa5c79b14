#include "core/provider/chat_reply.hpp"

#include <optional>
#include <tuple>
#include <vector>

#include "core/http/client.hpp"
#include "core/json/lenient.hpp"
#include "core/provider/bodies.hpp"
#include "core/provider/reasoning.hpp"
#include "core/text/unicode.hpp"

namespace velk::core {

namespace {

// However a body spells an error that has no message, this much of its JSON text names it.
constexpr std::size_t k_error_value_limit = 300;

// What a body says about itself beyond the reply records, each part read only when it has the
// expected shape.
struct ErrorNote {
    std::optional<std::string> message;
};

struct ContentPart {
    std::optional<std::string> type;
    std::optional<std::string> text;
};

// A message's content as servers write it: a text, or a list of parts whose text parts hold
// the answer in order (beside others that hold the reasoning).
struct ContentNote {
    std::optional<std::string> text;
    bool reasoning = false;
};

struct MessageNote {
    std::optional<ContentNote> content;
    std::optional<std::string> refusal;
    bool tool_calls = false;
    bool reasoning_content = false;
    bool reasoning = false;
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

template <>
struct JsonRecord<ContentPart> {
    static constexpr std::string_view name = "ContentPart";
    static constexpr auto fields = std::make_tuple(optional<TextIfAny>("type", &ContentPart::type),
                                                   optional<TextIfAny>("text", &ContentPart::text));
};

namespace {

// A provider's error: a text, or an object whose "message" is one; any other value but null
// and false is an error that says nothing in words, named by its own JSON text, cut.
struct ErrorText {
    static std::string expected() { return "an error"; }
    static bool read(JsonReader& reader, std::optional<std::string>& out) {
        JsonReader::Next next{};
        if (!reader.peek(next)) {
            return false;
        }
        if (next == JsonReader::Next::String) {
            return TextIfAny::read(reader, out);
        }
        if (next == JsonReader::Next::Null || next == JsonReader::Next::False) {
            return reader.skip_value();
        }
        std::string_view raw;
        if (!reader.skip_value(raw)) {
            return false;
        }
        if (next == JsonReader::Next::Object) {
            auto note = read_record<ErrorNote>(raw);
            if (note && note->message) {
                out = std::move(note->message);
                return true;
            }
        }
        out = std::string(raw.substr(0, code_point_offset(raw, k_error_value_limit)));
        return true;
    }
};

// The content: a text as it stands, or the text parts of a list joined (a part without a type
// counts as text); anything else is no content.
struct ContentText {
    static std::string expected() { return "a content"; }
    static bool read(JsonReader& reader, std::optional<ContentNote>& out) {
        JsonReader::Next next{};
        if (!reader.peek(next)) {
            return false;
        }
        if (next == JsonReader::Next::String) {
            std::optional<std::string> text;
            if (!TextIfAny::read(reader, text)) {
                return false;
            }
            out = ContentNote{std::move(text), false};
            return true;
        }
        std::optional<std::vector<ContentPart>> parts;
        if (!ListIfAny<ContentPart>::read(reader, parts)) {
            return false;
        }
        if (parts) {
            ContentNote note{std::string(), false};
            for (const ContentPart& part : *parts) {
                if (!part.type || *part.type == "text") {
                    note.text->append(part.text.value_or(""));
                } else {
                    note.reasoning = true;
                }
            }
            out = std::move(note);
        }
        return true;
    }
};

}  // namespace

template <>
struct JsonRecord<MessageNote> {
    static constexpr std::string_view name = "MessageNote";
    static constexpr auto fields = std::make_tuple(
        optional<ContentText>("content", &MessageNote::content),
        optional<TextIfAny>("refusal", &MessageNote::refusal),
        defaulted<Present>("tool_calls", &MessageNote::tool_calls, false),
        defaulted<Present>("reasoning_content", &MessageNote::reasoning_content, false),
        defaulted<Present>("reasoning", &MessageNote::reasoning, false));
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

constexpr std::string_view k_no_answer_text = "the model sent no answer text";

std::optional<ReplyNotes> read_notes(std::string_view body) {
    auto notes = read_record<ReplyNotes>(body);
    return notes ? std::optional(std::move(*notes)) : std::nullopt;
}

const ChoiceNote* first_choice(const ReplyNotes& notes) {
    return notes.choices && !notes.choices->empty() ? &notes.choices->front() : nullptr;
}

// The text of the first choice's message, when it has one.
const std::string* content_text(const ChoiceNote* choice) {
    if (!choice || !choice->message || !choice->message->content) {
        return nullptr;
    }
    const std::optional<std::string>& text = choice->message->content->text;
    return text ? &*text : nullptr;
}

bool holds_reasoning(const MessageNote& message) {
    return message.reasoning_content || message.reasoning ||
           (message.content && message.content->reasoning);
}

std::optional<std::string> reported_error(const ReplyNotes& notes) {
    const ChoiceNote* choice = first_choice(notes);
    if (choice && choice->finish_reason == "error") {
        return choice->error ? *choice->error : notes.error.value_or("finish_reason error");
    }
    if (notes.error && !content_text(choice)) {
        return notes.error;
    }
    return std::nullopt;
}

// A reply that the limit cut, or a filter emptied, is no answer whatever text it carries.
std::optional<std::string> cut_or_filtered(const ReplyNotes& notes) {
    const ChoiceNote* choice = first_choice(notes);
    if (!choice || !choice->finish_reason) {
        return std::nullopt;
    }
    const std::string& reason = *choice->finish_reason;
    const std::string* text = content_text(choice);
    if (reason == "length" ||
        (reason == "content_filter" && (!text || trim_white_space(*text).empty()))) {
        return "reply stopped: " + reason;
    }
    return std::nullopt;
}

std::optional<std::string> reason_for_no_text(const ReplyNotes& notes) {
    const ChoiceNote* choice = first_choice(notes);
    if (!choice || !choice->message || content_text(choice)) {
        return std::nullopt;
    }
    if (choice->message->refusal) {
        return "the model refused: " + *choice->message->refusal;
    }
    if (holds_reasoning(*choice->message)) {
        return std::string(k_no_answer_text);
    }
    if (choice->finish_reason && *choice->finish_reason != "stop") {
        return "reply stopped: " + *choice->finish_reason;
    }
    if (choice->message->tool_calls) {
        return std::string("reply stopped: tool_calls");
    }
    return std::nullopt;
}

// The answer of a content text, or why there is none: a reasoning-only content.
Result<std::string, std::string> answer_of(std::string_view content, bool other_reasoning) {
    const std::string_view answer = without_reasoning(content);
    const bool blank = trim_white_space(answer).empty();
    if (blank && (other_reasoning || !trim_white_space(content).empty())) {
        return Unexpected(std::string(k_no_answer_text));
    }
    return std::string(answer);
}

}  // namespace

Result<std::string, std::string> read_chat_reply(std::string_view body) {
    const std::optional<ReplyNotes> notes = read_notes(body);
    if (notes) {
        if (auto reported = reported_error(*notes)) {
            return Unexpected("provider error in a 2xx reply: " + *reported);
        }
        if (auto stopped = cut_or_filtered(*notes)) {
            return Unexpected(std::move(*stopped));
        }
        const ChoiceNote* choice = first_choice(*notes);
        if (const std::string* text = content_text(choice)) {
            return answer_of(*text, holds_reasoning(*choice->message));
        }
    }
    if (auto reply = parse_openai_response(body)) {
        return openai_reply_text(*reply);
    }
    if (notes) {
        if (auto reason = reason_for_no_text(*notes)) {
            return Unexpected(std::move(*reason));
        }
    }
    return Unexpected(http_decode_error(body).text);
}

}  // namespace velk::core
