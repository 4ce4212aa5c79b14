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

void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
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
