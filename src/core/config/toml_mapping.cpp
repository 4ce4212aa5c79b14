/*
 * Maps TOML text onto VelkConfig and writes a VelkConfig back as TOML. parse_config_text runs the
 * depth guard, the toml++ reader and then map_table on the root. Each Shape specialisation lists a
 * record's keys, presence rules and starting value, and map_record picks map_table or map_array
 * for a nested node, recursing through assign. The first fault in document order becomes one
 * message with its dotted key and position. serialize_config checks every text for UTF-8 and
 * writes the sections through Writer.
 */
#include "core/config/toml_mapping.hpp"

#include <algorithm>
#include <array>
#include <sstream>
#include <vector>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "core/config/toml_depth.hpp"
#include "core/text/found_value.hpp"
#include "core/text/utf8.hpp"

namespace velk::core {

namespace {

// ---- Reading -------------------------------------------------------------------------------

// A value that does not fit the record: the mapping's own text, the dotted key it concerns
// and where that value stands in the document.
struct MappingError {
    std::string text;
    // A dotted path such as providers.ollama.model, or one with an element index such as
    // providers.ollama[1]; empty for the root table.
    std::string key;
    toml::source_position where;
};

template <typename T>
using Mapped = Result<T, MappingError>;

std::string child_key(const std::string& parent, std::string_view key) {
    // child_key("", "provider") gives provider, and child_key("providers", "ollama") gives
    // providers.ollama.
    return parent.empty() ? std::string(key) : fmt::format("{}.{}", parent, key);
}

std::string element_key(const std::string& parent, std::size_t index) {
    return fmt::format("{}[{}]", parent, index);
}

template <typename T>
std::string datetime_text(const T& value) {
    std::ostringstream out;
    out << value;
    return fmt::format("datetime `{}`", out.str());
}

// What was found, as the invalid-type text names it.
std::string found_text(const toml::node& node) {
    // Scalars are named with their value through the found_ helpers; tables read as map, arrays as
    // sequence, and the three date and time kinds as datetime with toml++'s own printing.
    switch (node.type()) {
        case toml::node_type::string:
            return found_string(node.as_string()->get());
        case toml::node_type::integer:
            return found_integer(node.as_integer()->get());
        case toml::node_type::floating_point:
            return found_float(node.as_floating_point()->get());
        case toml::node_type::boolean:
            return found_boolean(node.as_boolean()->get());
        case toml::node_type::table:
            return "map";
        case toml::node_type::array:
            return "sequence";
        case toml::node_type::date:
            return datetime_text(node.as_date()->get());
        case toml::node_type::time:
            return datetime_text(node.as_time()->get());
        case toml::node_type::date_time:
            return datetime_text(node.as_date_time()->get());
        case toml::node_type::none:
            break;
    }
    return "unknown value";
}

MappingError invalid_type(const toml::node& node, std::string_view expected,
                          const std::string& key) {
    // The error points at where the wrong value begins, not at its key.
    return {invalid_type_text(found_text(node), expected), key, node.source().begin};
}

Mapped<std::string> map_text(const toml::node& node, const std::string& key) {
    if (const auto* text = node.as_string()) {
        return text->get();
    }
    return Unexpected(invalid_type(node, "a string", key));
}

Mapped<bool> map_flag(const toml::node& node, const std::string& key) {
    if (const auto* flag = node.as_boolean()) {
        return flag->get();
    }
    return Unexpected(invalid_type(node, "a boolean", key));
}

// How a field behaves when its key or its array element is missing.
enum class Presence {
    Required,   // missing key or element: the read fails
    Optional,   // missing key: stays absent; missing array element: the read fails
    Defaulted,  // missing key or element: the record's starting value stands
};

template <typename Record>
struct Field {
    std::string_view key;
    Presence presence;
    // Each field carries a function that maps the node and writes the member, so one loop can map
    // records of different types.
    Mapped<void> (*assign)(const toml::node& node, Record& record, const std::string& key);
};

// Maps `node` with `Map` and stores the value in `Member`.
template <typename Record, auto Member, auto Map>
Mapped<void> assign(const toml::node& node, Record& record, const std::string& key) {
    // Map is map_text, map_flag or map_record, so a nested record is mapped by the same recursion.
    auto value = Map(node, key);
    if (!value) {
        return Unexpected(std::move(value).error());
    }
    record.*Member = std::move(value).value();
    return {};
}

// Each record's expected-type text, its fields in array position order, and its value before
// any key is mapped (the defaults of its Defaulted and Optional fields).
template <typename Record>
struct Shape;

template <typename Record>
Mapped<Record> map_record(const toml::node& node, const std::string& key);

template <>
struct Shape<ProviderEntry> {
    static constexpr std::string_view k_expected = "struct ProviderEntry";
    static constexpr std::array<Field<ProviderEntry>, 3> k_fields{{
        {"endpoint", Presence::Required, assign<ProviderEntry, &ProviderEntry::endpoint, map_text>},
        {"model", Presence::Optional, assign<ProviderEntry, &ProviderEntry::model, map_text>},
        {"api_key", Presence::Optional, assign<ProviderEntry, &ProviderEntry::api_key, map_text>},
    }};
    // All three fields start absent or empty; endpoint must be in the file anyway.
    static ProviderEntry start() { return {}; }
};

template <>
struct Shape<ProviderSection> {
    static constexpr std::string_view k_expected = "struct ProviderSection";
    static constexpr std::array<Field<ProviderSection>, 1> k_fields{{
        {"active", Presence::Defaulted,
         assign<ProviderSection, &ProviderSection::active, map_text>},
    }};
    // A [provider] table without active reads as velk-cloud, while a file with no provider table
    // keeps VelkConfig's empty name.
    static ProviderSection start() { return {default_active_provider()}; }
};

template <>
struct Shape<ProvidersSection> {
    static constexpr std::string_view k_expected = "struct ProvidersSection";
    static constexpr std::array<Field<ProvidersSection>, 4> k_fields{{
        {"ollama", Presence::Optional,
         assign<ProvidersSection, &ProvidersSection::ollama, map_record<ProviderEntry>>},
        {"custom", Presence::Optional,
         assign<ProvidersSection, &ProvidersSection::custom, map_record<ProviderEntry>>},
        {"velk-cloud", Presence::Optional,
         assign<ProvidersSection, &ProvidersSection::velk_cloud, map_record<ProviderEntry>>},
        {"gemini", Presence::Optional,
         assign<ProvidersSection, &ProvidersSection::gemini, map_record<ProviderEntry>>},
    }};
    static ProvidersSection start() { return {}; }
};

template <>
struct Shape<SafetySection> {
    static constexpr std::string_view k_expected = "struct SafetySection";
    static constexpr std::array<Field<SafetySection>, 1> k_fields{{
        {"enabled", Presence::Defaulted, assign<SafetySection, &SafetySection::enabled, map_flag>},
    }};
    // enabled stays true unless the file sets it to false.
    static SafetySection start() { return {true}; }
};

template <>
struct Shape<VelkConfig> {
    // Only ever a table (the document's root), so it needs no expected-type text. A missing
    // section keeps the value of an empty document: an empty active name.
    static constexpr std::array<Field<VelkConfig>, 3> k_fields{{
        {"provider", Presence::Defaulted,
         assign<VelkConfig, &VelkConfig::provider, map_record<ProviderSection>>},
        {"providers", Presence::Defaulted,
         assign<VelkConfig, &VelkConfig::providers, map_record<ProvidersSection>>},
        {"safety", Presence::Defaulted,
         assign<VelkConfig, &VelkConfig::safety, map_record<SafetySection>>},
    }};
    static VelkConfig start() { return {}; }
};

bool before(const toml::source_position& a, const toml::source_position& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
}

template <typename Record>
Mapped<Record> map_table(const toml::table& table, const std::string& key) {
    using S = Shape<Record>;
    struct Present {
        const Field<Record>* field;
        const toml::node* value;
    };
    // The table keeps its keys sorted by name; the document's order decides which of several
    // faults is reported, so the known keys are put back in the order they were written.
    std::vector<Present> present;
    // Unknown keys are never looked up, so they are ignored without error.
    for (const auto& field : S::k_fields) {
        if (const toml::node* value = table.get(field.key)) {
            present.push_back({&field, value});
        }
    }
    // Stable, so two values at the same position keep the field order.
    std::stable_sort(present.begin(), present.end(), [](const Present& a, const Present& b) {
        return before(a.value->source().begin, b.value->source().begin);
    });
    Record record = S::start();
    for (const auto& [field, value] : present) {
        // The first value that fails ends the read, so a later fault in the same table is never
        // reported.
        if (auto mapped = field->assign(*value, record, child_key(key, field->key)); !mapped) {
            return Unexpected(std::move(mapped).error());
        }
    }
    // The required check runs after all values are mapped: in [providers.ollama] with model = 1
    // and no endpoint, the invalid type of providers.ollama.model is reported, not the missing
    // endpoint.
    for (const auto& field : S::k_fields) {
        if (field.presence == Presence::Required && table.get(field.key) == nullptr) {
            // A missing field is reported at the table's own start, under the table's key.
            return Unexpected(MappingError{fmt::format("missing field `{}`", field.key), key,
                                           table.source().begin});
        }
    }
    return record;
}

template <typename Record>
Mapped<Record> map_array(const toml::array& array, const std::string& key) {
    using S = Shape<Record>;
    Record record = S::start();
    for (std::size_t index = 0; index < S::k_fields.size(); ++index) {
        const auto& field = S::k_fields[index];
        if (index >= array.size()) {
            // safety = [] keeps enabled true, because a Defaulted field may be missing from the
            // array.
            if (field.presence == Presence::Defaulted) {
                continue;
            }
            return Unexpected(
                MappingError{fmt::format("invalid length {}, expected {} with {} elements",
                                         array.size(), S::k_expected, S::k_fields.size()),
                             key, array.source().begin});
        }
        if (auto mapped = field.assign(*array.get(index), record, element_key(key, index));
            !mapped) {
            return Unexpected(std::move(mapped).error());
        }
    }
    return record;
}

template <typename Record>
Mapped<Record> map_record(const toml::node& node, const std::string& key) {
    if (const auto* table = node.as_table()) {
        return map_table<Record>(*table, key);
    }
    if (const auto* array = node.as_array()) {
        return map_array<Record>(*array, key);
    }
    // Any other value, say ollama = 5, fails as an invalid type naming the record's struct text.
    return Unexpected(invalid_type(node, Shape<Record>::k_expected, key));
}

std::string position_suffix(const toml::source_position& where) {
    // A line of 0 stands for no position, and then nothing is appended.
    if (where.line == 0) {
        return {};
    }
    return fmt::format(" at line {}, column {}", where.line, where.column);
}

// ---- Writing -------------------------------------------------------------------------------

// Basic strings on one line: every text, line feeds included, stays on its key's line.
constexpr toml::format_flags k_value_flags =
    toml::toml_formatter::default_flags & ~toml::format_flags::indentation &
    ~toml::format_flags::allow_literal_strings & ~toml::format_flags::allow_multi_line_strings;

template <typename T>
std::string toml_value(T value) {
    std::ostringstream out;
    // Each value goes through the formatter on its own, so a line feed inside a text is written as
    // the escape \n within double quotes.
    out << toml::toml_formatter{toml::value<T>{std::move(value)}, k_value_flags};
    return out.str();
}

class Writer {
public:
    void table(std::string_view path) {
        // A blank line separates tables, but none comes before the first.
        if (!m_text.empty()) {
            m_text += '\n';
        }
        m_text += fmt::format("[{}]\n", path);
    }
    void text(std::string_view key, const std::string& value) {
        m_text += fmt::format("{} = {}\n", key, toml_value(value));
    }
    void flag(std::string_view key, bool value) {
        m_text += fmt::format("{} = {}\n", key, toml_value(value));
    }
    std::string take() { return std::move(m_text); }

private:
    std::string m_text;
};

struct NamedEntry {
    std::string_view key;
    // A reference into the ProvidersSection passed to named_entries, so the array is only usable
    // while that section lives.
    const std::optional<ProviderEntry>& entry;
};

// Lists the entries in the order they are written and checked.
std::array<NamedEntry, 4> named_entries(const ProvidersSection& providers) {
    return {{{"ollama", providers.ollama},
             {"custom", providers.custom},
             {"velk-cloud", providers.velk_cloud},
             {"gemini", providers.gemini}}};
}

// The dotted key of the first text that is not well-formed UTF-8, if any.
std::optional<std::string> ill_formed_text(const VelkConfig& config) {
    if (!is_valid_utf8(config.provider.active)) {
        return "provider.active";
    }
    // Entries are checked in writing order, so the key named is the first bad text the writer
    // would reach, as in providers.velk-cloud.api_key.
    for (const auto& [key, entry] : named_entries(config.providers)) {
        if (!entry) {
            continue;
        }
        // Absent optional texts are null and skipped.
        const std::array<std::pair<std::string_view, const std::string*>, 3> fields{{
            {"endpoint", &entry->endpoint},
            {"model", entry->model ? &*entry->model : nullptr},
            {"api_key", entry->api_key ? &*entry->api_key : nullptr},
        }};
        for (const auto& [field, value] : fields) {
            if (value != nullptr && !is_valid_utf8(*value)) {
                return fmt::format("providers.{}.{}", key, field);
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::string default_active_provider() {
    return "velk-cloud";
}

Result<VelkConfig, std::string> parse_config_text(std::string_view text) {
    // The depth guard runs before toml::parse, whose recursion it bounds; its line and column are
    // put in the reader's position form so the message reads like a reader error.
    if (const auto deep = toml_depth_excess(text)) {
        return Unexpected(
            fmt::format("{}{}", toml_depth_text(),
                        position_suffix({static_cast<toml::source_index>(deep->line),
                                         static_cast<toml::source_index>(deep->column)})));
    }
    toml::table root;
    try {
        // The reader skips a leading byte-order mark itself.
        root = toml::parse(text);
    } catch (const toml::parse_error& error) {
        return Unexpected(
            fmt::format("{}{}", error.description(), position_suffix(error.source().begin)));
    }
    // Mapping starts at the root with an empty key, so top-level keys read as provider, providers
    // and safety.
    auto config = map_table<VelkConfig>(root, "");
    if (!config) {
        const MappingError& error = config.error();
        std::string message = error.text;
        // The key is added only when known, then the position, as in missing field `endpoint` for
        // key `providers.ollama` followed by the position suffix.
        if (!error.key.empty()) {
            message += fmt::format(" for key `{}`", error.key);
        }
        return Unexpected(message + position_suffix(error.where));
    }
    return std::move(config).value();
}

Result<std::string, std::string> serialize_config(const VelkConfig& config) {
    // Every text is checked before anything is written, so a bad one gives only the error and no
    // partial text.
    if (auto key = ill_formed_text(config)) {
        return Unexpected(fmt::format("the value of `{}` is not valid UTF-8", *key));
    }
    Writer out;
    out.table("provider");
    // The active name is written even when empty, so reading it back gives the empty name rather
    // than velk-cloud.
    out.text("active", config.provider.active);
    bool any_entry = false;
    for (const auto& [key, entry] : named_entries(config.providers)) {
        if (!entry) {
            continue;
        }
        any_entry = true;
        out.table(fmt::format("providers.{}", key));
        out.text("endpoint", entry->endpoint);
        if (entry->model) {
            out.text("model", *entry->model);
        }
        if (entry->api_key) {
            out.text("api_key", *entry->api_key);
        }
    }
    // With no entries an empty [providers] header is still written; it reads back as a
    // ProvidersSection with no entries, as its absence would.
    if (!any_entry) {
        out.table("providers");
    }
    out.table("safety");
    // Safety always comes last and always holds enabled, so every present field of the record
    // reaches the text.
    out.flag("enabled", config.safety.enabled);
    return out.take();
}

}  // namespace velk::core
