#pragma once

// Records mapped to JSON by a table of their fields, read in one pass by JsonReader and written by
// JsonWriter. A new record is a table, not a parser:
//
//     struct Reply {
//         std::string text;                      // required
//         std::optional<std::string> model;      // optional: missing or null is absent
//         std::vector<Choice> choices;           // a list of another record
//         double temperature = 0.7;
//         bool operator==(const Reply&) const = default;
//     };
//     template <>
//     struct JsonRecord<Reply> {
//         static constexpr std::string_view name = "Reply";  // "struct Reply" in errors
//         static constexpr auto fields = std::make_tuple(
//             required("text", &Reply::text),
//             optional("model", &Reply::model),
//             defaulted("choices", &Reply::choices),             // missing: empty
//             defaulted("temperature", &Reply::temperature, 0.7));
//     };
//     Result<Reply, DecodeError> r = read_record<Reply>(body);  // whole text
//     std::string json = write_record(reply);
//
// The record must be default-constructible. Fields are written in table order; an optional field
// without a value is left out. Reading accepts the object form (keys in any order, unknown keys
// skipped, a repeated known key refused) and the array form (the values in table order; a missing
// trailing position takes its default when the field has one, else fails). A default is a value or
// a function returning one (`defaulted("mode", &AskRequest::mode, &default_mode)`). A field may
// name its own codec: `required<MyCodec>("risk", &Row::risk)`; a codec is a type with
// `static bool read(JsonReader&, T&)`, `static void write(JsonWriter&, const T&)` and
// `static std::string expected()` (the "expected ..." text of type errors). Specialising
// JsonValue<T> makes a codec the default for every field of type T.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/text/found_value.hpp"

namespace velk::core {

// Specialise with `name` and `fields` for every record.
template <typename T>
struct JsonRecord {};

template <typename T>
concept JsonRecordType = requires {
    JsonRecord<T>::name;
    JsonRecord<T>::fields;
};

// The codec of a value type; specialised below for texts, flags, numbers, optionals, lists and
// records.
template <typename T>
struct JsonValue;

enum class FieldKind {
    Required,   // missing key: "missing field"; array form: the position must be there
    Defaulted,  // missing key or position: the default; null is refused like any wrong type
    Optional,   // std::optional member: missing key or null is absent; array form: position needed
};

struct NoDefault {};

template <typename Record, typename Member, typename Codec, typename Default>
struct JsonField {
    using record_type = Record;
    using member_type = Member;
    using codec = Codec;

    std::string_view name;
    Member Record::*member;
    FieldKind kind;
    Default fallback;

    void apply_default(Record& record) const {
        if constexpr (std::is_same_v<Default, NoDefault>) {
            record.*member = Member{};
        } else if constexpr (std::is_invocable_v<const Default&>) {
            record.*member = fallback();
        } else {
            record.*member = Member(fallback);
        }
    }
};

namespace detail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename Codec, typename Member>
using CodecFor = std::conditional_t<std::is_void_v<Codec>, JsonValue<Member>, Codec>;

}  // namespace detail

template <typename Codec = void, typename Record, typename Member>
constexpr auto required(std::string_view name, Member Record::*member) {
    return JsonField<Record, Member, detail::CodecFor<Codec, Member>, NoDefault>{
        name, member, FieldKind::Required, {}};
}

template <typename Codec = void, typename Record, typename Member>
constexpr auto optional(std::string_view name, Member Record::*member) {
    static_assert(detail::IsOptional<Member>::value, "an optional field is a std::optional member");
    return JsonField<Record, Member, detail::CodecFor<Codec, Member>, NoDefault>{
        name, member, FieldKind::Optional, {}};
}

template <typename Codec = void, typename Record, typename Member, typename Default = NoDefault>
constexpr auto defaulted(std::string_view name, Member Record::*member, Default fallback = {}) {
    return JsonField<Record, Member, detail::CodecFor<Codec, Member>, Default>{
        name, member, FieldKind::Defaulted, fallback};
}

// ---- codecs of the field types ----

template <>
struct JsonValue<std::string> {
    static std::string expected() { return "a string"; }
    static bool read(JsonReader& reader, std::string& out) { return reader.read_string(out); }
    static void write(JsonWriter& writer, const std::string& value) { writer.string(value); }
};

template <>
struct JsonValue<bool> {
    static std::string expected() { return "a boolean"; }
    static bool read(JsonReader& reader, bool& out) { return reader.read_bool(out); }
    static void write(JsonWriter& writer, bool value) { writer.boolean(value); }
};

template <typename T>
requires std::integral<T> &&(!std::same_as<T, bool>)struct JsonValue<T> {
    static std::string expected() {
        return (std::is_signed_v<T> ? "i" : "u") + std::to_string(sizeof(T) * 8);
    }
    static bool read(JsonReader& reader, T& out) {
        JsonNumber number;
        if (!reader.expect(JsonReader::Next::Number, expected()) || !reader.read_number(number)) {
            return false;
        }
        using Limits = std::numeric_limits<T>;
        bool fits = false;
        if (number.kind == JsonNumber::Kind::Unsigned) {
            fits = number.unsigned_value <= static_cast<std::uint64_t>(Limits::max());
            out = static_cast<T>(number.unsigned_value);
        } else if (number.kind == JsonNumber::Kind::Negative) {
            fits = std::is_signed_v<T> &&
                   number.negative_value >= static_cast<std::int64_t>(Limits::min());
            out = static_cast<T>(number.negative_value);
        } else {
            return reader.fail(DecodeErrorKind::Data,
                               invalid_type_text(JsonReader::describe_number(number), expected()));
        }
        return fits || reader.fail(DecodeErrorKind::Data,
                                   "invalid value: " + JsonReader::describe_number(number) +
                                       ", expected " + expected());
    }
    static void write(JsonWriter& writer, T value) {
        if constexpr (std::is_signed_v<T>) {
            writer.integer(static_cast<std::int64_t>(value));
        } else {
            writer.unsigned_integer(static_cast<std::uint64_t>(value));
        }
    }
};

template <std::floating_point T>
struct JsonValue<T> {
    static std::string expected() { return sizeof(T) == 4 ? "f32" : "f64"; }
    static bool read(JsonReader& reader, T& out) {
        JsonNumber number;
        if (!reader.expect(JsonReader::Next::Number, expected()) || !reader.read_number(number)) {
            return false;
        }
        switch (number.kind) {
            case JsonNumber::Kind::Unsigned:
                out = static_cast<T>(number.unsigned_value);
                break;
            case JsonNumber::Kind::Negative:
                out = static_cast<T>(number.negative_value);
                break;
            case JsonNumber::Kind::Float:
                out = static_cast<T>(number.float_value);
                break;
        }
        return true;
    }
    static void write(JsonWriter& writer, T value) { writer.number(static_cast<double>(value)); }
};

// null is absent; anything else is read by the inner codec.
template <typename Inner>
struct OptionalOf {
    static std::string expected() { return Inner::expected(); }
    template <typename T>
    static bool read(JsonReader& reader, std::optional<T>& out) {
        JsonReader::Next next{};
        if (!reader.peek(next)) {
            return false;
        }
        if (next == JsonReader::Next::Null) {
            out.reset();
            return reader.read_null();
        }
        return Inner::read(reader, out.emplace());
    }
    template <typename T>
    static void write(JsonWriter& writer, const std::optional<T>& value) {
        if (value) {
            Inner::write(writer, *value);
        } else {
            writer.null();
        }
    }
};

// A JSON array whose elements the inner codec reads; each list takes one nesting level.
template <typename Inner>
struct ListOf {
    static std::string expected() { return "a sequence"; }
    template <typename T>
    static bool read(JsonReader& reader, std::vector<T>& out) {
        if (!reader.expect(JsonReader::Next::Array, "a sequence") || !reader.begin_array()) {
            return false;
        }
        out.clear();
        for (std::size_t index = 0;; ++index) {
            const JsonReader::Step step = reader.next_element();
            if (step != JsonReader::Step::Item) {
                return step == JsonReader::Step::End;
            }
            if (!Inner::read(reader, out.emplace_back())) {
                reader.prefix_error_path(index);
                return false;
            }
        }
    }
    template <typename T>
    static void write(JsonWriter& writer, const std::vector<T>& values) {
        writer.begin_array();
        for (const T& value : values) {
            Inner::write(writer, value);
        }
        writer.end_array();
    }
};

template <typename T>
struct JsonValue<std::optional<T>> : OptionalOf<JsonValue<T>> {};

template <typename T>
struct JsonValue<std::vector<T>> : ListOf<JsonValue<T>> {};

// ---- records ----

namespace detail {

template <typename T>
constexpr std::size_t field_count() {
    return std::tuple_size_v<std::decay_t<decltype(JsonRecord<T>::fields)>>;
}

template <typename T>
std::string record_description() {
    return "struct " + std::string(JsonRecord<T>::name);
}

template <typename T>
std::string record_array_description() {
    return record_description<T>() + " with " + std::to_string(field_count<T>()) + " elements";
}

template <typename Record, typename Field>
bool read_field_value(JsonReader& reader, Record& record, const Field& field) {
    return Field::codec::read(reader, record.*(field.member));
}

// 1 read, 0 not this field, -1 failed.
template <typename Record, typename Field>
int read_member(JsonReader& reader, Record& record, std::string_view key, const Field& field,
                std::size_t index, std::uint64_t& seen) {
    if (key != field.name) {
        return 0;
    }
    const std::uint64_t bit = std::uint64_t{1} << index;
    if ((seen & bit) != 0) {
        reader.fail(DecodeErrorKind::Data, "duplicate field `" + std::string(field.name) + "`");
        return -1;
    }
    seen |= bit;
    if (!reader.read_colon() || !read_field_value(reader, record, field)) {
        reader.prefix_error_path(field.name);
        return -1;
    }
    return 1;
}

template <typename Record, typename Field>
bool complete_field(JsonReader& reader, Record& record, const Field& field, std::size_t index,
                    std::uint64_t seen) {
    if ((seen & (std::uint64_t{1} << index)) != 0) {
        return true;
    }
    if (field.kind == FieldKind::Required) {
        return reader.fail(DecodeErrorKind::Data,
                           "missing field `" + std::string(field.name) + "`");
    }
    field.apply_default(record);
    return true;
}

template <typename T>
bool read_record_object(JsonReader& reader, T& record) {
    static_assert(field_count<T>() <= 64, "a record has at most 64 fields");
    std::uint64_t seen = 0;
    std::string_view key;
    for (;;) {
        const JsonReader::Step step = reader.next_member(key);
        if (step == JsonReader::Step::Failed) {
            return false;
        }
        if (step == JsonReader::Step::End) {
            break;
        }
        const int outcome = std::apply(
            [&](const auto&... field) {
                std::size_t index = 0;
                int result = 0;
                (void)(((result = read_member(reader, record, key, field, index++, seen)) != 0) ||
                       ...);
                return result;
            },
            JsonRecord<T>::fields);
        if (outcome < 0) {
            return false;
        }
        // Skipping reads nothing into the reader's buffer, so `key` stays valid throughout.
        if (outcome == 0 && (!reader.read_colon() || !reader.skip_value())) {
            reader.prefix_error_path(key);
            return false;
        }
    }
    return std::apply(
        [&](const auto&... field) {
            std::size_t index = 0;
            return (complete_field(reader, record, field, index++, seen) && ...);
        },
        JsonRecord<T>::fields);
}

template <typename Record, typename Field>
bool read_position(JsonReader& reader, Record& record, const Field& field, std::size_t index,
                   bool& ended) {
    if (!ended) {
        const JsonReader::Step step = reader.next_element();
        if (step == JsonReader::Step::Failed) {
            return false;
        }
        ended = step == JsonReader::Step::End;
    }
    if (ended) {
        if (field.kind == FieldKind::Defaulted) {
            field.apply_default(record);
            return true;
        }
        return reader.fail(DecodeErrorKind::Data, "invalid length " + std::to_string(index) +
                                                      ", expected " +
                                                      record_array_description<Record>());
    }
    if (!read_field_value(reader, record, field)) {
        reader.prefix_error_path(index);
        return false;
    }
    return true;
}

template <typename T>
bool read_record_array(JsonReader& reader, T& record) {
    bool ended = false;
    const bool read = std::apply(
        [&](const auto&... field) {
            std::size_t index = 0;
            return (read_position(reader, record, field, index++, ended) && ...);
        },
        JsonRecord<T>::fields);
    return read && (ended || reader.end_array());
}

template <typename Record, typename Field>
void write_field(JsonWriter& writer, const Record& record, const Field& field) {
    const auto& value = record.*(field.member);
    if constexpr (IsOptional<typename Field::member_type>::value) {
        if (!value) {
            return;
        }
    }
    writer.key(field.name);
    Field::codec::write(writer, value);
}

}  // namespace detail

template <JsonRecordType T>
struct JsonValue<T> {
    static std::string expected() { return detail::record_description<T>(); }
    static bool read(JsonReader& reader, T& record) {
        JsonReader::Next next{};
        if (!reader.peek(next)) {
            return false;
        }
        if (next == JsonReader::Next::Object) {
            return reader.begin_object() && detail::read_record_object(reader, record);
        }
        if (next == JsonReader::Next::Array) {
            return reader.begin_array() && detail::read_record_array(reader, record);
        }
        return reader.fail_invalid_type(expected());
    }
    static void write(JsonWriter& writer, const T& record) {
        writer.begin_object();
        std::apply([&](const auto&... field) { (detail::write_field(writer, record, field), ...); },
                   JsonRecord<T>::fields);
        writer.end_object();
    }
};

// ---- entry points ----

template <typename T>
concept JsonReadable = std::default_initializable<T> && requires(JsonReader& reader, T& value) {
    { JsonValue<T>::read(reader, value) } -> std::same_as<bool>;
};

// Reads one value from the start of `text` and ignores what follows it.
template <JsonReadable T>
Result<T, DecodeError> read_record_prefix(std::string_view text) {
    JsonReader reader(text);
    T value{};
    if (!JsonValue<T>::read(reader, value)) {
        return Unexpected(reader.take_error());
    }
    return value;
}

// Reads a text that holds one value and nothing but white space after it.
template <JsonReadable T>
Result<T, DecodeError> read_record(std::string_view text) {
    JsonReader reader(text);
    T value{};
    if (!JsonValue<T>::read(reader, value) || !reader.finish()) {
        return Unexpected(reader.take_error());
    }
    return value;
}

template <typename T>
void write_record(JsonWriter& writer, const T& value) {
    JsonValue<T>::write(writer, value);
}

// Compact JSON text of `value`.
template <typename T>
std::string write_record(const T& value) {
    JsonWriter writer;
    JsonValue<T>::write(writer, value);
    return writer.take();
}

}  // namespace velk::core
