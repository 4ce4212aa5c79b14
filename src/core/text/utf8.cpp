#include "core/text/utf8.hpp"

namespace velk::core {

namespace {

constexpr std::string_view k_replacement_character = "\xEF\xBF\xBD";

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const Utf8Step step = decode_utf8(text, offset);
        if (!step.valid) {
            return false;
        }
        offset += step.length;
    }
    return true;
}

std::string to_valid_utf8(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const Utf8Step step = decode_utf8(text, offset);
        if (step.valid) {
            result.append(text.substr(offset, step.length));
        } else {
            result.append(k_replacement_character);
        }
        offset += step.length;
    }
    return result;
}

std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return to_valid_utf8(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

}  // namespace velk::core
