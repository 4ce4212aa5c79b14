#pragma once

// Codecs for the parts of a body whose shape nobody promises, such as what a provider says about
// a failure or a flag that only some servers send. A value of another kind than the one wanted
// is skipped and leaves the member as it was, so it can never make the body undecodable.

#include <string>

#include "core/json/reader.hpp"
#include "core/json/record.hpp"
#include "core/json/writer.hpp"

namespace velk::core {

// Reads the value with `Inner` when it is of one of `Kinds`, else skips it.
template <typename Inner, JsonReader::Next... Kinds>
struct WhenKind {
    static std::string expected() { return Inner::expected(); }
    template <typename T>
    static bool read(JsonReader& reader, T& out) {
        JsonReader::Next next{};
        if (!reader.peek(next)) {
            return false;
        }
        if (((next != Kinds) && ...)) {
            return reader.skip_value();
        }
        return Inner::read(reader, out);
    }
    template <typename T>
    static void write(JsonWriter& writer, const T& value) {
        Inner::write(writer, value);
    }
};

// An optional text: a JSON string, or absent for anything else.
using TextIfAny = WhenKind<JsonValue<std::optional<std::string>>, JsonReader::Next::String>;

// A flag: true or false as written, false for anything else.
using FlagIfAny = WhenKind<JsonValue<bool>, JsonReader::Next::True, JsonReader::Next::False>;

// An optional record: an object read as `T`, absent for anything else.
template <typename T>
using RecordIfAny = WhenKind<JsonValue<std::optional<T>>, JsonReader::Next::Object>;

// An optional list: an array whose object elements are read as `T` (other elements read as a
// default `T`), absent for anything else.
template <typename T>
using ListIfAny = WhenKind<OptionalOf<ListOf<WhenKind<JsonValue<T>, JsonReader::Next::Object>>>,
                           JsonReader::Next::Array>;

// Whether the value is there at all: any value but null counts.
struct Present {
    static std::string expected() { return "any value"; }
    static bool read(JsonReader& reader, bool& out) {
        JsonReader::Next next{};
        if (!reader.peek(next)) {
            return false;
        }
        out = next != JsonReader::Next::Null;
        return reader.skip_value();
    }
    static void write(JsonWriter& writer, bool value) { writer.boolean(value); }
};

}  // namespace velk::core
