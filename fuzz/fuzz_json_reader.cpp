// Any text either fails to read, with a position inside the text, or reads as a record that
// writes back to a text which reads as the same record. The reader accepts exactly the texts that
// an independent JSON parser accepts (leaving aside what only a record rule refuses).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/json/reader.hpp"
#include "core/wire/records.hpp"

namespace {

using velk::core::DecodeError;

void check_position(const DecodeError& error, std::string_view text) {
    if (error.message.empty() || error.line < 1 || error.column > text.size()) {
        std::abort();
    }
}

template <typename T, typename Read, typename Write>
void check_round_trip(std::string_view text, Read read, Write write) {
    auto first = read(text);
    if (!first) {
        check_position(first.error(), text);
        return;
    }
    const std::string written = write(*first);
    auto again = read(written);
    if (!again || !(*again == *first) || write(*again) != written) {
        std::abort();
    }
}

// Well-formedness as our reader sees it, against the reference parser. The reference skips a
// leading byte-order mark, takes a NUL byte for the end of the text and refuses numbers past the
// range of a double (which a dropped value may hold); such texts are left out of the comparison.
void check_grammar(std::string_view text) {
    velk::core::JsonReader reader(text);
    const bool ours = reader.skip_value() && reader.finish();
    if (!ours) {
        check_position(reader.error(), text);
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF" || text.find('\0') != std::string_view::npos) {
        return;
    }
    bool reference = true;
    try {
        (void)nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::out_of_range&) {
        return;
    } catch (const nlohmann::json::exception&) {
        reference = false;
    }
    if (ours != reference) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_round_trip<velk::core::AskResponse>(
        text, [](std::string_view t) { return velk::core::parse_ask_response(t); },
        [](const velk::core::AskResponse& r) { return velk::core::serialize_ask_response(r); });
    check_round_trip<velk::core::AskRequest>(
        text, [](std::string_view t) { return velk::core::read_ask_request(t); },
        [](const velk::core::AskRequest& r) { return velk::core::serialize_ask_request(r); });
    check_grammar(text);
    return 0;
}
