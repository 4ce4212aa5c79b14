#include "core/text/unicode.hpp"

#include "core/text/case_mapping.hpp"
#include "core/text/utf8.hpp"

namespace velk::core {
namespace {

// A decoding step backwards: the code point that ends at `end`. Only a well-formed sequence
// counts; anything else is reported as ill-formed.
Utf8Step decode_before(std::string_view text, std::size_t end) {
    for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
        const Utf8Step step = decode_utf8(text, end - length);
        if (step.valid && step.length == length) {
            return step;
        }
    }
    return {U'\0', 1, false};
}

// Length of the well-formed prefix of text starting at pos, stopping after `limit` bytes at the
// latest (at a code point boundary). Sets `ascii` when the prefix is plain ASCII.
std::size_t valid_run(std::string_view text, std::size_t pos, std::size_t limit, bool& ascii) {
    ascii = true;
    std::size_t end = pos;
    while (end < text.size() && end - pos < limit) {
        const Utf8Step step = decode_utf8(text, end);
        if (!step.valid) {
            break;
        }
        ascii = ascii && step.length == 1;
        end += step.length;
    }
    return end - pos;
}

// System sizes are 32-bit and case mapping can grow a text three-fold: keep runs well inside
// that.
constexpr std::size_t k_max_run = std::size_t{1} << 26;

std::string map_case(std::string_view text, CaseMapping mapping, char (*ascii_map)(char)) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        bool ascii = true;
        const std::size_t length = valid_run(text, pos, k_max_run, ascii);
        if (length == 0) {
            out.push_back(text[pos]);  // an ill-formed byte passes through
            ++pos;
            continue;
        }
        const std::string_view run = text.substr(pos, length);
        if (ascii) {
            for (const char c : run) {
                out.push_back(ascii_map(c));
            }
        } else {
            append_case_mapped(run, mapping, out);
        }
        pos += length;
    }
    return out;
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string to_lower(std::string_view text) {
    return map_case(text, CaseMapping::Lower, ascii_lower);
}

std::string to_upper(std::string_view text) {
    return map_case(text, CaseMapping::Upper, ascii_upper);
}

std::string_view trim_white_space_start(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Utf8Step step = decode_utf8(text, pos);
        if (!step.valid || !is_white_space(step.code_point)) {
            break;
        }
        pos += step.length;
    }
    return text.substr(pos);
}

std::string_view trim_white_space_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        const Utf8Step step = decode_before(text, end);
        if (!step.valid || !is_white_space(step.code_point)) {
            break;
        }
        end -= step.length;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
    return trim_white_space_end(trim_white_space_start(text));
}

std::size_t count_code_points(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += decode_utf8(text, pos).length) {
        ++count;
    }
    return count;
}

std::size_t code_point_offset(std::string_view text, std::size_t index) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < index && pos < text.size(); ++i) {
        pos += decode_utf8(text, pos).length;
    }
    return pos;
}

}  // namespace velk::core
