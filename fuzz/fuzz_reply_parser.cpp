// Any model reply yields an answer, and that answer survives a trip through its own JSON: the
// parser reads back exactly what it returned. The fence-line splitter only ever drops whole
// lines, and what it keeps are lines of the text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/provider/reply_parser.hpp"
#include "core/text/utf8.hpp"
#include "core/wire/records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    const velk::core::AskResponse answer = velk::core::parse_model_reply(text);
    // The writer turns ill-formed bytes into U+FFFD, so only well-formed text can come back whole.
    if (velk::core::is_valid_utf8(text)) {
        const std::string json = velk::core::serialize_ask_response(answer);
        if (!(velk::core::parse_model_reply(json) == answer)) {
            std::abort();
        }
    }

    for (std::string_view line : velk::core::strip_fence_lines(text)) {
        if (line.find('\n') != std::string_view::npos || line.data() < text.data() ||
            line.data() + line.size() > text.data() + text.size()) {
            std::abort();
        }
    }
    return 0;
}
