#include "core/http/charset_table.hpp"

#include <array>
#include <string>

namespace velk::core {

namespace {

struct Row {
    KnownCharset charset;
    // Further names, separated by blanks; the preferred name counts too.
    std::string_view aliases;
};

using Form = CharsetForm;

// The charsets that replies name in practice, with the aliases the IANA registry and ICU give
// them.
constexpr auto k_rows = std::to_array<Row>({
    {{"UTF-8", 65001}, "utf8 unicode-1-1-utf-8 cp65001 x-utf-8"},
    {{"UTF-16", 0, Form::Utf16}, "utf16 ucs-2 iso-10646-ucs-2 csunicode unicode"},
    {{"UTF-16LE", 0, Form::Utf16Le}, "x-utf-16le"},
    {{"UTF-16BE", 0, Form::Utf16Be}, "x-utf-16be"},
    {{"UTF-32", 0, Form::Utf32}, "ucs-4 iso-10646-ucs-4 csucs4"},
    {{"UTF-32LE", 0, Form::Utf32Le}, ""},
    {{"UTF-32BE", 0, Form::Utf32Be}, ""},
    {{"US-ASCII", 0, Form::Ascii},
     "ascii ansi_x3.4-1968 ansi_x3.4-1986 iso_646.irv:1991 iso646-us us ibm367 cp367 csascii "
     "iso-ir-6 646"},
    {{"ISO-8859-1", 28591},
     "iso_8859-1 iso_8859-1:1987 latin1 l1 ibm819 cp819 csisolatin1 iso-ir-100 8859_1"},
    {{"ISO-8859-2", 28592}, "iso_8859-2 iso_8859-2:1987 latin2 l2 csisolatin2 iso-ir-101 8859_2"},
    {{"ISO-8859-3", 28593}, "iso_8859-3 iso_8859-3:1988 latin3 l3 csisolatin3 iso-ir-109 8859_3"},
    {{"ISO-8859-4", 28594}, "iso_8859-4 iso_8859-4:1988 latin4 l4 csisolatin4 iso-ir-110 8859_4"},
    {{"ISO-8859-5", 28595},
     "iso_8859-5 iso_8859-5:1988 cyrillic csisolatincyrillic iso-ir-144 "
     "8859_5"},
    {{"ISO-8859-6", 28596},
     "iso_8859-6 iso_8859-6:1987 arabic csisolatinarabic iso-ir-127 "
     "ecma-114 asmo-708 8859_6"},
    {{"ISO-8859-7", 28597},
     "iso_8859-7 iso_8859-7:1987 greek greek8 csisolatingreek iso-ir-126 "
     "ecma-118 elot_928 8859_7"},
    {{"ISO-8859-8", 28598},
     "iso_8859-8 iso_8859-8:1988 hebrew csisolatinhebrew iso-ir-138 "
     "8859_8"},
    {{"ISO-8859-9", 28599}, "iso_8859-9 iso_8859-9:1989 latin5 l5 csisolatin5 iso-ir-148 8859_9"},
    {{"ISO-8859-13", 28603}, "iso_8859-13 latin7 l7 8859_13"},
    {{"ISO-8859-15", 28605}, "iso_8859-15 latin9 l9 latin-9 csisolatin9 8859_15"},
    {{"windows-1250", 1250}, "cp1250 x-cp1250"},
    {{"windows-1251", 1251}, "cp1251 x-cp1251"},
    {{"windows-1252", 1252}, "cp1252 x-cp1252"},
    {{"windows-1253", 1253}, "cp1253 x-cp1253"},
    {{"windows-1254", 1254}, "cp1254 x-cp1254"},
    {{"windows-1255", 1255}, "cp1255 x-cp1255"},
    {{"windows-1256", 1256}, "cp1256 x-cp1256"},
    {{"windows-1257", 1257}, "cp1257 x-cp1257"},
    {{"windows-1258", 1258}, "cp1258 x-cp1258"},
    {{"KOI8-R", 20866}, "koi8 cskoi8r"},
    {{"KOI8-U", 21866}, ""},
    {{"Shift_JIS", 932}, "sjis ms_kanji csshiftjis windows-31j cp932 x-sjis"},
    {{"EUC-JP", 20932}, "eucjp x-euc-jp cseucpkdfmtjapanese"},
    {{"GB2312", 936}, "csgb2312 euc-cn euccn"},
    {{"GBK", 936}, "cp936 windows-936 ms936"},
    {{"GB18030", 54936}, "windows-54936"},
    {{"Big5", 950}, "csbig5 cp950 x-big5"},
    {{"EUC-KR", 51949}, "euckr cseuckr"},
    {{"windows-949", 949}, "cp949 ks_c_5601-1987 ks_c_5601-1989 ksc_5601 csksc56011987"},
    {{"IBM437", 437}, "cp437 437 csibm437 cspc8codepage437"},
    {{"IBM850", 850}, "cp850 850 csibm850"},
});

// The name as ICU compares it: letters in lower case and digits, nothing else.
std::string comparable(std::string_view name) {
    std::string key;
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z') {
            key += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            key += c;
        }
    }
    return key;
}

bool names(const Row& row, const std::string& key) {
    if (comparable(row.charset.name) == key) {
        return true;
    }
    std::string_view rest = row.aliases;
    while (!rest.empty()) {
        const std::size_t blank = rest.find(' ');
        if (comparable(rest.substr(0, blank)) == key) {
            return true;
        }
        rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
    }
    return false;
}

}  // namespace

std::optional<KnownCharset> known_charset(std::string_view name) {
    const std::string key = comparable(name);
    if (key.empty()) {
        return std::nullopt;
    }
    for (const Row& row : k_rows) {
        if (names(row, key)) {
            return row.charset;
        }
    }
    return std::nullopt;
}

}  // namespace velk::core
