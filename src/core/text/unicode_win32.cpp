/*
 * Maps case, tests white space and format characters and decodes UTF-8 with the system's string
 * functions and fixed tables. append_case_mapped walks a well-formed run one code point at a time
 * and gathers ordinary code points as UTF-16 in a pending buffer. On a word-final capital sigma
 * (when lowering) or a code point with a one-to-many mapping, it first flushes the buffer through
 * LCMapStringEx, then appends the fixed replacement, so output order follows input order. If any
 * flush fails, everything appended for the run is dropped and the run's own bytes are appended
 * instead.
 */
#include "core/text/case_mapping.hpp"
#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace velk::core {
namespace {

// One table entry; `mapped` is a nul-terminated literal that out.append(const char*) copies up to
// its terminator.
struct SpecialCasing {
    char32_t code_point;
    const char* mapped;  // UTF-8
};

// The system maps one code point to one, so the unconditional one-to-many upper-case mappings
// of the Unicode Character Database (SpecialCasing.txt: "ß" to "SS", the ligatures, Greek with
// ypogegrammeni) come from this table, sorted by code point.
constexpr std::array k_special_upper = std::to_array<SpecialCasing>({
    {0x00DF, "\x53\x53"},
    {0x0149, "\xCA\xBC\x4E"},
    {0x01F0, "\x4A\xCC\x8C"},
    {0x0390, "\xCE\x99\xCC\x88\xCC\x81"},
    {0x03B0, "\xCE\xA5\xCC\x88\xCC\x81"},
    {0x0587, "\xD4\xB5\xD5\x92"},
    {0x1E96, "\x48\xCC\xB1"},
    {0x1E97, "\x54\xCC\x88"},
    {0x1E98, "\x57\xCC\x8A"},
    {0x1E99, "\x59\xCC\x8A"},
    {0x1E9A, "\x41\xCA\xBE"},
    {0x1F50, "\xCE\xA5\xCC\x93"},
    {0x1F52, "\xCE\xA5\xCC\x93\xCC\x80"},
    {0x1F54, "\xCE\xA5\xCC\x93\xCC\x81"},
    {0x1F56, "\xCE\xA5\xCC\x93\xCD\x82"},
    {0x1F80, "\xE1\xBC\x88\xCE\x99"},
    {0x1F81, "\xE1\xBC\x89\xCE\x99"},
    {0x1F82, "\xE1\xBC\x8A\xCE\x99"},
    {0x1F83, "\xE1\xBC\x8B\xCE\x99"},
    {0x1F84, "\xE1\xBC\x8C\xCE\x99"},
    {0x1F85, "\xE1\xBC\x8D\xCE\x99"},
    {0x1F86, "\xE1\xBC\x8E\xCE\x99"},
    {0x1F87, "\xE1\xBC\x8F\xCE\x99"},
    {0x1F88, "\xE1\xBC\x88\xCE\x99"},
    {0x1F89, "\xE1\xBC\x89\xCE\x99"},
    {0x1F8A, "\xE1\xBC\x8A\xCE\x99"},
    {0x1F8B, "\xE1\xBC\x8B\xCE\x99"},
    {0x1F8C, "\xE1\xBC\x8C\xCE\x99"},
    {0x1F8D, "\xE1\xBC\x8D\xCE\x99"},
    {0x1F8E, "\xE1\xBC\x8E\xCE\x99"},
    {0x1F8F, "\xE1\xBC\x8F\xCE\x99"},
    {0x1F90, "\xE1\xBC\xA8\xCE\x99"},
    {0x1F91, "\xE1\xBC\xA9\xCE\x99"},
    {0x1F92, "\xE1\xBC\xAA\xCE\x99"},
    {0x1F93, "\xE1\xBC\xAB\xCE\x99"},
    {0x1F94, "\xE1\xBC\xAC\xCE\x99"},
    {0x1F95, "\xE1\xBC\xAD\xCE\x99"},
    {0x1F96, "\xE1\xBC\xAE\xCE\x99"},
    {0x1F97, "\xE1\xBC\xAF\xCE\x99"},
    {0x1F98, "\xE1\xBC\xA8\xCE\x99"},
    {0x1F99, "\xE1\xBC\xA9\xCE\x99"},
    {0x1F9A, "\xE1\xBC\xAA\xCE\x99"},
    {0x1F9B, "\xE1\xBC\xAB\xCE\x99"},
    {0x1F9C, "\xE1\xBC\xAC\xCE\x99"},
    {0x1F9D, "\xE1\xBC\xAD\xCE\x99"},
    {0x1F9E, "\xE1\xBC\xAE\xCE\x99"},
    {0x1F9F, "\xE1\xBC\xAF\xCE\x99"},
    {0x1FA0, "\xE1\xBD\xA8\xCE\x99"},
    {0x1FA1, "\xE1\xBD\xA9\xCE\x99"},
    {0x1FA2, "\xE1\xBD\xAA\xCE\x99"},
    {0x1FA3, "\xE1\xBD\xAB\xCE\x99"},
    {0x1FA4, "\xE1\xBD\xAC\xCE\x99"},
    {0x1FA5, "\xE1\xBD\xAD\xCE\x99"},
    {0x1FA6, "\xE1\xBD\xAE\xCE\x99"},
    {0x1FA7, "\xE1\xBD\xAF\xCE\x99"},
    {0x1FA8, "\xE1\xBD\xA8\xCE\x99"},
    {0x1FA9, "\xE1\xBD\xA9\xCE\x99"},
    {0x1FAA, "\xE1\xBD\xAA\xCE\x99"},
    {0x1FAB, "\xE1\xBD\xAB\xCE\x99"},
    {0x1FAC, "\xE1\xBD\xAC\xCE\x99"},
    {0x1FAD, "\xE1\xBD\xAD\xCE\x99"},
    {0x1FAE, "\xE1\xBD\xAE\xCE\x99"},
    {0x1FAF, "\xE1\xBD\xAF\xCE\x99"},
    {0x1FB2, "\xE1\xBE\xBA\xCE\x99"},
    {0x1FB3, "\xCE\x91\xCE\x99"},
    {0x1FB4, "\xCE\x86\xCE\x99"},
    {0x1FB6, "\xCE\x91\xCD\x82"},
    {0x1FB7, "\xCE\x91\xCD\x82\xCE\x99"},
    {0x1FBC, "\xCE\x91\xCE\x99"},
    {0x1FC2, "\xE1\xBF\x8A\xCE\x99"},
    {0x1FC3, "\xCE\x97\xCE\x99"},
    {0x1FC4, "\xCE\x89\xCE\x99"},
    {0x1FC6, "\xCE\x97\xCD\x82"},
    {0x1FC7, "\xCE\x97\xCD\x82\xCE\x99"},
    {0x1FCC, "\xCE\x97\xCE\x99"},
    {0x1FD2, "\xCE\x99\xCC\x88\xCC\x80"},
    {0x1FD3, "\xCE\x99\xCC\x88\xCC\x81"},
    {0x1FD6, "\xCE\x99\xCD\x82"},
    {0x1FD7, "\xCE\x99\xCC\x88\xCD\x82"},
    {0x1FE2, "\xCE\xA5\xCC\x88\xCC\x80"},
    {0x1FE3, "\xCE\xA5\xCC\x88\xCC\x81"},
    {0x1FE4, "\xCE\xA1\xCC\x93"},
    {0x1FE6, "\xCE\xA5\xCD\x82"},
    {0x1FE7, "\xCE\xA5\xCC\x88\xCD\x82"},
    {0x1FF2, "\xE1\xBF\xBA\xCE\x99"},
    {0x1FF3, "\xCE\xA9\xCE\x99"},
    {0x1FF4, "\xCE\x8F\xCE\x99"},
    {0x1FF6, "\xCE\xA9\xCD\x82"},
    {0x1FF7, "\xCE\xA9\xCD\x82\xCE\x99"},
    {0x1FFC, "\xCE\xA9\xCE\x99"},
    {0xFB00, "\x46\x46"},
    {0xFB01, "\x46\x49"},
    {0xFB02, "\x46\x4C"},
    {0xFB03, "\x46\x46\x49"},
    {0xFB04, "\x46\x46\x4C"},
    {0xFB05, "\x53\x54"},
    {0xFB06, "\x53\x54"},
    {0xFB13, "\xD5\x84\xD5\x86"},
    {0xFB14, "\xD5\x84\xD4\xB5"},
    {0xFB15, "\xD5\x84\xD4\xBB"},
    {0xFB16, "\xD5\x8E\xD5\x86"},
    {0xFB17, "\xD5\x84\xD4\xBD"},

});

// The one unconditional one-to-many lower-case mapping: "İ" to "i" and a combining dot above.
constexpr char32_t k_capital_i_with_dot = 0x0130;
// It views a string literal, so data() is nul-terminated and special_mapping can hand it out as a
// const char* like the table's entries.
constexpr std::string_view k_capital_i_with_dot_lower = "i\xCC\x87";

// Capital sigma lower-cases to the final form at the end of a word (Final_Sigma).
constexpr char32_t k_capital_sigma = 0x03A3;
constexpr std::string_view k_final_sigma = "\xCF\x82";

// Code points with the White_Space property.
constexpr std::array<char32_t, 25> k_white_space = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

// Encodes one code point as UTF-16 (wchar_t is 16 bits on Windows); above the basic plane it
// becomes a pair: U+1F600 gives offset 0xF600, high 0xD800 + 0x3D = 0xD83D and low 0xDC00 + 0x200
// = 0xDE00.
void append_utf16(char32_t code_point, std::wstring& out) {
    if (code_point < 0x10000) {
        out.push_back(static_cast<wchar_t>(code_point));
    } else {
        const char32_t offset = code_point - 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (offset >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (offset & 0x3FF)));
    }
}

// Maps UTF-16 text through the system's linguistic casing of the invariant locale.
std::optional<std::wstring> system_map(const std::wstring& text, CaseMapping mapping) {
    // Adjacent special mappings, or a run that ends in one, flush an empty buffer; this answers
    // that without asking the system.
    if (text.empty()) {
        return text;
    }
    const DWORD flags = (mapping == CaseMapping::Lower ? LCMAP_LOWERCASE : LCMAP_UPPERCASE) |
                        LCMAP_LINGUISTIC_CASING;
    const int length = static_cast<int>(text.size());
    // With no output buffer the call returns the size needed in UTF-16 units, which may differ
    // from the input's; zero or less means the system refused the text.
    const int needed = LCMapStringEx(LOCALE_NAME_INVARIANT, flags, text.data(), length, nullptr, 0,
                                     nullptr, nullptr, 0);
    if (needed <= 0) {
        return std::nullopt;
    }
    std::wstring mapped(static_cast<std::size_t>(needed), L'\0');
    // The second call must fill exactly the size reported; anything else counts as a refusal, so
    // the caller falls back to the original bytes.
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, flags, text.data(), length, mapped.data(), needed,
                      nullptr, nullptr, 0) != needed) {
        return std::nullopt;
    }
    return mapped;
}

// Appends UTF-16 text as UTF-8; the system's mapping keeps surrogates paired.
bool append_from_utf16(const std::wstring& text, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = static_cast<char16_t>(text[i]);
        // A high surrogate joins the next unit, which must be a low one: 0xD83D then 0xDE00 give
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate in the last place, or a lone
        // low one, falls to the next branch and fails.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
            const char32_t low = static_cast<char16_t>(text[i + 1]);
            if (low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            return false;
        }
        append_utf8(out, unit);
    }
    return true;
}

// Lowering has just the one special case; raising binary-searches k_special_upper, so the table
// must stay sorted by code point or lookups can miss. nullptr leaves the code point to the
// system's mapping.
const char* special_mapping(char32_t code_point, CaseMapping mapping) {
    if (mapping == CaseMapping::Lower) {
        return code_point == k_capital_i_with_dot ? k_capital_i_with_dot_lower.data() : nullptr;
    }
    const auto* found = std::lower_bound(
        k_special_upper.begin(), k_special_upper.end(), code_point,
        [](const SpecialCasing& entry, char32_t wanted) { return entry.code_point < wanted; });
    return found != k_special_upper.end() && found->code_point == code_point ? found->mapped
                                                                             : nullptr;
}

// GetStringTypeW writes one type word per UTF-16 unit, so room for a surrogate pair is reserved
// and the first word is read; a failing call gives 0, which makes the code point uncased and,
// unless listed, not case-ignorable.
WORD character_type(char32_t code_point, DWORD info) {
    std::wstring unit;
    append_utf16(code_point, unit);
    std::array<WORD, 2> types{};
    if (!GetStringTypeW(info, unit.data(), static_cast<int>(unit.size()), types.data())) {
        return 0;
    }
    return types[0];
}

bool is_cased(char32_t code_point) {
    return (character_type(code_point, CT_CTYPE1) & (C1_UPPER | C1_LOWER)) != 0;
}

// Marks and the few punctuation characters that may sit inside a word without ending it.
bool is_case_ignorable(char32_t code_point) {
    constexpr std::array<char32_t, 8> k_word_inner = {0x0027, 0x002E, 0x003A, 0x005E,
                                                      0x0060, 0x00B7, 0x2018, 0x2019};
    if (std::find(k_word_inner.begin(), k_word_inner.end(), code_point) != k_word_inner.end()) {
        return true;
    }
    return (character_type(code_point, CT_CTYPE3) & (C3_NONSPACING | C3_DIACRITIC)) != 0;
}

// Whether the sigma at `pos` (of `length` bytes) ends a word: a cased letter comes before it
// and none after it, case-ignorable characters skipped on either side.
bool ends_word(std::string_view run, std::size_t pos, std::size_t length) {
    bool cased_before = false;
    for (std::size_t end = pos; end > 0;) {
        // Steps back over continuation bytes (10xxxxxx) to the lead byte of the previous code
        // point; the run is well-formed, so this lands on the start of a sequence.
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(run[start]) & 0xC0) == 0x80) {
            --start;
        }
        const char32_t before = decode_utf8(run, start).code_point;
        // The first character before the sigma that is not case-ignorable decides; if the start of
        // the run comes first, cased_before stays false and the sigma is not final.
        if (!is_case_ignorable(before)) {
            cased_before = is_cased(before);
            break;
        }
        end = start;
    }
    if (!cased_before) {
        return false;
    }
    // Only the run is looked at: in "ΟΔΟΣ" the sigma has a cased letter before it and nothing
    // after, so it is final; in "ΣΑ" nothing cased comes before it, so it is not.
    for (std::size_t next = pos + length; next < run.size();) {
        const Utf8Step step = decode_utf8(run, next);
        if (!is_case_ignorable(step.code_point)) {
            return !is_cased(step.code_point);
        }
        next += step.length;
    }
    return true;
}

// Maps the code points gathered so far through the system and appends them.
bool flush(std::wstring& pending, CaseMapping mapping, std::string& out) {
    // pending is cleared even when mapping fails, and a false result stops the caller's loop.
    const std::optional<std::wstring> mapped = system_map(pending, mapping);
    pending.clear();
    return mapped && append_from_utf16(*mapped, out);
}

}  // namespace

void append_case_mapped(std::string_view run, CaseMapping mapping, std::string& out) {
    // Remembered so that a failure can undo everything this run appended, fixed replacements
    // included.
    const std::size_t start = out.size();
    std::wstring pending;
    bool mapped = true;
    for (std::size_t pos = 0; pos < run.size() && mapped;) {
        const Utf8Step step = decode_utf8(run, pos);
        // Tested before the special table, with pos still at the sigma's start, since ends_word
        // needs the sigma's position and length.
        const bool final_sigma = mapping == CaseMapping::Lower &&
                                 step.code_point == k_capital_sigma &&
                                 ends_word(run, pos, step.length);
        pos += step.length;
        if (final_sigma) {
            // Flushing first keeps the text gathered so far ahead of the replacement.
            mapped = flush(pending, mapping, out);
            out.append(k_final_sigma);
        } else if (const char* special = special_mapping(step.code_point, mapping)) {
            mapped = flush(pending, mapping, out);
            out.append(special);
        } else {
            append_utf16(step.code_point, pending);
        }
    }
    // The code points still gathered are flushed here; on any failure the run comes back exactly
    // as it was given.
    if (!mapped || !flush(pending, mapping, out)) {
        out.resize(start);
        out.append(run);
    }
}

// The code points of general category Cf (Unicode 15), as first and last of each run.
constexpr std::array<std::pair<char32_t, char32_t>, 21> k_format_characters = {{
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
}};

// The ranges are inclusive and checked one by one, so their order in the table does not matter.
bool is_format_character(char32_t code_point) {
    return std::any_of(k_format_characters.begin(), k_format_characters.end(),
                       [code_point](const auto& run) {
                           return code_point >= run.first && code_point <= run.second;
                       });
}

// binary_search relies on k_white_space staying in ascending order.
bool is_white_space(char32_t code_point) {
    return std::binary_search(k_white_space.begin(), k_white_space.end(), code_point);
}

// offset must lie inside text, since the lead byte is read without a check. The length returned is
// the number of bytes consumed: 1 for ASCII or a byte that cannot start a sequence, 2 to 4 for a
// well-formed sequence.
Utf8Step decode_utf8(std::string_view text, std::size_t offset) {
    // Well-formed sequences as the Unicode Standard's table 3-7 lists them; an ill-formed one
    // ends before the first byte that cannot continue it (its maximal subpart), and a byte that
    // cannot start a sequence is one ill-formed byte on its own.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[offset + i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t length = 0;
    char32_t code_point = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // 0xC0 and 0xC1 are left out because every two-byte sequence they start is overlong, and leads
    // from 0xF5 up would go past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        // Only the second byte has a narrowed range: after 0xE0 it rejects overlong forms, after
        // 0xED the surrogates, after 0xF0 overlong four-byte forms and after 0xF4 values above
        // U+10FFFF.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {U'\0', 1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        // A short or broken sequence reports the i bytes before the failing one, its maximal
        // subpart: 0xF0 0x90 0x41 gives length 2, and 0xE0 0x80 gives length 1 since 0x80 is below
        // 0xA0.
        if (offset + i >= text.size() || byte(i) < low || byte(i) > high) {
            return {U'\0', i, false};
        }
        code_point = (code_point << 6) | (byte(i) & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {code_point, length, true};
}

}  // namespace velk::core
