#include "core/text/case_mapping.hpp"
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

}  // namespace

void append_case_mapped(std::string_view run, CaseMapping mapping, std::string& out) {
    map_run(run, mapping == CaseMapping::Lower ? u_strToLower : u_strToUpper, out);
}

bool is_format_character(char32_t code_point) {
    return u_charType(static_cast<UChar32>(code_point)) == U_FORMAT_CHAR;
}

bool is_white_space(char32_t code_point) {
    return u_isUWhiteSpace(static_cast<UChar32>(code_point)) != 0;
}

Utf8Step decode_utf8(std::string_view text, std::size_t offset) {
    // A code point is at most four bytes, so the decoder only ever sees four, which keeps its
    // 32-bit offsets safe for texts of any length.
    const std::string_view window = text.substr(offset, 4);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(window.data());
    std::int32_t length = 0;
    UChar32 code_point = 0;
    U8_NEXT(bytes, length, static_cast<std::int32_t>(window.size()), code_point);
    return {code_point < 0 ? U'\0' : static_cast<char32_t>(code_point),
            static_cast<std::size_t>(length), code_point >= 0};
}

}  // namespace velk::core
