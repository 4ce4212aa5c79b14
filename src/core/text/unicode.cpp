#include "core/text/unicode.hpp"

#include "core/text/utf8.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <vector>

namespace velk::core {
namespace {

// A decoding step backwards: the code point that ends at `end`.
Utf8Step decode_before(std::string_view text, std::size_t end) {
    const std::size_t start = end < 4 ? 0 : end - 4;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + start);
    auto index = static_cast<std::int32_t>(end - start);
    UChar32 code_point = 0;
    U8_PREV(bytes, 0, index, code_point);
    return {code_point < 0 ? U'\0' : static_cast<char32_t>(code_point),
            end - start - static_cast<std::size_t>(index), code_point >= 0};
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

using IcuCaseMap = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// Maps one well-formed run through ICU: UTF-8 to UTF-16, case mapping, back to UTF-8.
void map_run(std::string_view run, IcuCaseMap map, std::string& out) {
    UErrorCode status = U_ZERO_ERROR;
    std::vector<UChar> source(run.size() + 1);
    int32_t source_length = 0;
    u_strFromUTF8(source.data(), static_cast<int32_t>(source.size()), &source_length, run.data(),
                  static_cast<int32_t>(run.size()), &status);
    if (U_FAILURE(status)) {
        out.append(run);  // cannot happen for a well-formed run; keep the bytes if it does
        return;
    }
    // Full case mapping may grow a text (U+0390 upper-cases to three code points); a room of
    // half again usually fits, and ICU reports the exact size when it does not.
    std::vector<UChar> mapped(static_cast<std::size_t>(source_length) * 3 / 2 + 8);
    int32_t mapped_length = map(mapped.data(), static_cast<int32_t>(mapped.size()), source.data(),
                                source_length, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        mapped.resize(static_cast<std::size_t>(mapped_length) + 1);
        mapped_length = map(mapped.data(), static_cast<int32_t>(mapped.size()), source.data(),
                            source_length, "", &status);
    }
    if (U_FAILURE(status)) {
        out.append(run);
        return;
    }
    int32_t utf8_length = 0;
    u_strToUTF8(nullptr, 0, &utf8_length, mapped.data(), mapped_length, &status);
    status = U_ZERO_ERROR;  // the pre-flight reports an overflow by design
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(utf8_length));
    u_strToUTF8(out.data() + start, utf8_length, nullptr, mapped.data(), mapped_length, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
        out.resize(start);
        out.append(run);
    }
}

// ICU sizes are 32-bit and case mapping can grow a text three-fold: keep runs well inside that.
constexpr std::size_t k_max_run = std::size_t{1} << 26;

std::string map_case(std::string_view text, IcuCaseMap map, char (*ascii_map)(char)) {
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
            map_run(run, map, out);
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
    return map_case(text, u_strToLower, ascii_lower);
}

std::string to_upper(std::string_view text) {
    return map_case(text, u_strToUpper, ascii_upper);
}

bool is_white_space(char32_t code_point) {
    return u_isUWhiteSpace(static_cast<UChar32>(code_point)) != 0;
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
