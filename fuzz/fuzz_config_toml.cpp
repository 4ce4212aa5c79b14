// Any text either fails to read or reads as a record that writes back to a text which reads as
// the same record, and writes again to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/config/toml_mapping.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto config = velk::core::parse_config_text(text);
    if (!config) {
        return 0;
    }
    auto written = velk::core::serialize_config(*config);
    if (!written) {
        std::abort();
    }
    auto again = velk::core::parse_config_text(*written);
    if (!again || !(*again == *config)) {
        std::abort();
    }
    auto rewritten = velk::core::serialize_config(*again);
    if (!rewritten || *rewritten != *written) {
        std::abort();
    }
    return 0;
}
