/*
 * Tests the case mapping, white-space and format-character tests, trimming and code-point counting
 * from the unicode header. Most tests walk a table of inputs and expected results in a loop,
 * streaming the input on failure so the failing row is named. Case mapping is held to the full
 * root-locale mappings: results may be longer or shorter than the input, may depend on the
 * neighbouring letters, and must leave ill-formed UTF-8 bytes as they are. The tests share no
 * state and can run in any order.
 */
#include "core/text/unicode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::core {
namespace {

// One row of a case-mapping table: the text to map and the exact bytes the mapping must produce.
struct CaseMapping {
    std::string input;
    std::string expected;
};

// The rows cover empty input, plain ASCII, a mapping that adds a code point, a context-dependent
// final sigma and four-byte sequences, so to_lower must decode whole code points rather than map
// byte by byte.
TEST(UnicodeCase, LowerCasesWithFullRootMappings) {
    const std::vector<CaseMapping> cases = {
        {"", ""},
        {"RM -RF /Tmp", "rm -rf /tmp"},
        {"\u0130", "i\u0307"},  // dotted capital I becomes two code points
        {"\u212A", "k"},        // Kelvin sign
        {"\u00BFQU\u00C9 PUERTOS?", "\u00bfqu\u00e9 puertos?"},
        {"\u039F\u0394\u039F\u03A3", "\u03bf\u03b4\u03bf\u03c2"},  // final sigma needs context
        {"\U0001D400\U00010400", "\U0001D400\U00010428"},          // astral: math A has no case
    };
    // Streaming the input names the failing row, since EXPECT_EQ alone would not say which one it
    // was.
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(to_lower(input), expected) << input;
    }
}

// The sharp s and the fi ligature each become two letters, so to_upper must grow its output rather
// than map in place; the last row pins the root locale, so the result does not depend on the
// system's language.
TEST(UnicodeCase, UpperCasesWithFullRootMappings) {
    const std::vector<CaseMapping> cases = {
        {"velk: hola", "VELK: HOLA"},
        {"stra\u00dfe", "STRASSE"},
        {"\ufb01n", "FIN"},
        {"\u0390", "\u0399\u0308\u0301"},  // one code point grows to three
        {"i", "I"},                        // root locale: no Turkish dotted capital
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(to_upper(input), expected) << input;
    }
}

// The risk patterns and the built-in keywords written with look-alike capitals (the Kelvin
// sign for K, the long s, the dotted capital I, ligatures): each system's case mapping must give
// these same texts, so a command is classified and a question answered alike on every build.
TEST(UnicodeCase, KeywordsWithLookAlikeCapitalsMapAlikeOnEverySystem) {
    // One text with both expected mappings, so a single row checks to_lower and to_upper on the
    // same input.
    struct Row {
        std::string input;
        std::string lower;
        std::string upper;
    };
    const std::vector<Row> rows = {
        {"M\u212AFS.", "mkfs.", "M\u212AFS."},
        {"mkf\u017F.", "mkf\u017F.", "MKFS."},
        {"> /dev/\u017Fda", "> /dev/\u017Fda", "> /DEV/SDA"},
        {"vi\u017Fudo", "vi\u017Fudo", "VISUDO"},
        {"/etc/\u017Fudoer\u017F", "/etc/\u017Fudoer\u017F", "/ETC/SUDOERS"},
        {"u\u017Ferdel", "u\u017Ferdel", "USERDEL"},
        {"\u017Fy\u017Ftemctl re\u017Ftart", "\u017Fy\u017Ftemctl re\u017Ftart",
         "SYSTEMCTL RESTART"},
        {"\u017Fy\u017Ftemctl \u017Ftop", "\u017Fy\u017Ftemctl \u017Ftop", "SYSTEMCTL STOP"},
        {"apt in\u017Ftall", "apt in\u017Ftall", "APT INSTALL"},
        {"dnf in\u017Ftall", "dnf in\u017Ftall", "DNF INSTALL"},
        {"DOC\u212AER COMPOSE", "docker compose", "DOC\u212AER COMPOSE"},
        {"docker compo\u017Fe", "docker compo\u017Fe", "DOCKER COMPOSE"},
        {"DOC\u212AER RUN", "docker run", "DOC\u212AER RUN"},
        {"FORMAT-DIS\u212A", "format-disk", "FORMAT-DIS\u212A"},
        {"Format-Di\u017Fk", "format-di\u017Fk", "FORMAT-DISK"},
        {"CLEAR-DIS\u212A", "clear-disk", "CLEAR-DIS\u212A"},
        {"Clear-Di\u017Fk", "clear-di\u017Fk", "CLEAR-DISK"},
        {"Remove-Item -Recur\u017Fe -Force", "remove-item -recur\u017Fe -force",
         "REMOVE-ITEM -RECURSE -FORCE"},
        {"Stop-Service", "stop-service", "STOP-SERVICE"},
        {"Set-ExecutionPolicy", "set-executionpolicy", "SET-EXECUTIONPOLICY"},
        {"Di\u017Fable-NetAdapter", "di\u017Fable-netadapter", "DISABLE-NETADAPTER"},
        {"Remove-LocalU\u017Fer", "remove-localu\u017Fer", "REMOVE-LOCALUSER"},
        {"New-LocalU\u017Fer", "new-localu\u017Fer", "NEW-LOCALUSER"},
        {"Set-Acl", "set-acl", "SET-ACL"},
        {"icacl\u017F", "icacl\u017F", "ICACLS"},
        {"Re\u017Ftart-Service", "re\u017Ftart-service", "RESTART-SERVICE"},
        {"Stop-Proce\u017F\u017F", "stop-proce\u017F\u017F", "STOP-PROCESS"},
        {"In\u017Ftall-Module", "in\u017Ftall-module", "INSTALL-MODULE"},
        {"Unin\u017Ftall-Module", "unin\u017Ftall-module", "UNINSTALL-MODULE"},
        {"\u017Fervicio\u017F", "\u017Fervicio\u017F", "SERVICIOS"},
        {"\u017Fervice\u017F", "\u017Fervice\u017F", "SERVICES"},
        {"proce\u017Fo\u017F", "proce\u017Fo\u017F", "PROCESOS"},
        {"puerto\u017F", "puerto\u017F", "PUERTOS"},
        {"port\u017F", "port\u017F", "PORTS"},
        {"conexione\u017F", "conexione\u017F", "CONEXIONES"},
        {"archivo\u017F", "archivo\u017F", "ARCHIVOS"},
        {"file\u017F", "file\u017F", "FILES"},
        {"carpeta\u017F", "carpeta\u017F", "CARPETAS"},
        {"archivo\u017F oculto\u017F", "archivo\u017F oculto\u017F", "ARCHIVOS OCULTOS"},
        {"hidden file\u017F", "hidden file\u017F", "HIDDEN FILES"},
        {"di\u017Fco", "di\u017Fco", "DISCO"},
        {"DIS\u212A", "disk", "DIS\u212A"},
        {"di\u017Fk", "di\u017Fk", "DISK"},
        {"e\u017Fpacio", "e\u017Fpacio", "ESPACIO"},
        {"proce\u017F\u017F", "proce\u017F\u017F", "PROCESS"},
        {"\u0130CACLS", "i\u0307cacls", "\u0130CACLS"},
        {"STRA\u00DFE", "stra\u00DFe", "STRASSE"},
        {"\uFB01LES", "\uFB01les", "FILES"},
        {"\u2126MEGA", "\u03C9mega", "\u2126MEGA"},
        {"\u00C1RCHIVOS \u00D3CULTOS", "\u00E1rchivos \u00F3cultos", "\u00C1RCHIVOS \u00D3CULTOS"},
        {"\u039F\u0394\u039F\u03A3 \u039F\u0394\u039F\u03A3",
         "\u03BF\u03B4\u03BF\u03C2 \u03BF\u03B4\u03BF\u03C2",
         "\u039F\u0394\u039F\u03A3 \u039F\u0394\u039F\u03A3"},
    };
    for (const auto& [input, lower, upper] : rows) {
        EXPECT_EQ(to_lower(input), lower) << input;
        EXPECT_EQ(to_upper(input), upper) << input;
    }
}

// Each byte that is not part of a well-formed sequence is copied as it is, while the letters
// around it are still mapped. For example, "A\xffB" becomes "a\xffb", and a sequence cut short at
// the end stays cut short.
TEST(UnicodeCase, IllFormedBytesPassThroughUnchanged) {
    const std::vector<CaseMapping> lower = {
        {"A\xff"
         "B",
         "a\xff"
         "b"},
        {"\xc3\x89\xff\xc3\x89", "\xc3\xa9\xff\xc3\xa9"},
        {"\xed\xa0\x80X", "\xed\xa0\x80x"},  // encoded surrogate
        {"\xc0\xafZ", "\xc0\xafz"},          // overlong slash
        {"\xf4\x90\x80\x80", "\xf4\x90\x80\x80"},
        {"\xc3", "\xc3"},  // cut short at the end
        {"\xe2\x82", "\xe2\x82"},
    };
    for (const auto& [input, expected] : lower) {
        EXPECT_EQ(to_lower(input), expected);
    }
    // One call mixes the three cases: the é sequence is upper-cased to É, the stray \xfe byte is
    // kept, and ß grows to SS.
    EXPECT_EQ(to_upper("\xc3\xa9\xfe\xc3\x9f"), "\xc3\x89\xfeSS");
}

// Each repeat is 6 input bytes (2 for Á, 1 for B, 3 for the Kelvin sign) and 4 output bytes, so
// 120000 bytes must shrink to exactly 80000 with no character lost across 20000 repeats.
TEST(UnicodeCase, LongMixedTextKeepsEveryCharacter) {
    std::string input;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        input += "\u00c1B\u212A";
        expected += "\u00e1bk";
    }
    EXPECT_EQ(to_lower(input), expected);
}

// The true list includes next line, the no-break spaces and the ideographic space; the false list
// holds zero-width and byte-order characters that look blank but must not count. The code point is
// cast to unsigned so a failure prints a number.
TEST(UnicodeWhiteSpace, FollowsTheWhiteSpaceProperty) {
    for (const char32_t space : {U' ', U'\t', U'\n', U'\r', U'\v', U'\f', U'\u0085', U'\u00a0',
                                 U'\u1680', U'\u2003', U'\u2028', U'\u202f', U'\u3000'}) {
        EXPECT_TRUE(is_white_space(space)) << static_cast<unsigned>(space);
    }
    for (const char32_t other : {U'a', U'_', U'\u200b', U'\ufeff', U'\u180e', U'\0'}) {
        EXPECT_FALSE(is_white_space(other)) << static_cast<unsigned>(other);
    }
}

// Both lists include four-byte code points and neighbours just outside format ranges, so the edges
// of each range are checked and not only their middles.
TEST(UnicodeFormat, FollowsTheGeneralCategoryOnEverySystem) {
    for (const char32_t format :
         {U'\u00ad', U'\u0600', U'\u061c', U'\u200b', U'\u200f', U'\u202e', U'\u2060', U'\u2069',
          U'\u206f', U'\ufeff', U'\ufffb', char32_t{0x110BD}, char32_t{0x1343F}, char32_t{0x1D173},
          char32_t{0xE0001}, char32_t{0xE007F}}) {
        EXPECT_TRUE(is_format_character(format)) << static_cast<unsigned>(format);
    }
    for (const char32_t other : {U'a', U'\u00a0', U'\u2028', U'\u2065', U'\u2010', U'\ufffc',
                                 char32_t{0xE0002}, char32_t{0xE0080}, U'\0'}) {
        EXPECT_FALSE(is_format_character(other)) << static_cast<unsigned>(other);
    }
}

// Only the ends are trimmed: the double space inside the text stays. An all-white text and an
// empty text both give an empty result.
TEST(UnicodeWhiteSpace, TrimsUnicodeSpaceAtEitherEnd) {
    const std::string text = " \u00a0\t# VELK: hola  mundo\u3000\r\n";
    EXPECT_EQ(trim_white_space(text), "# VELK: hola  mundo");
    EXPECT_EQ(trim_white_space_start(text), "# VELK: hola  mundo\u3000\r\n");
    EXPECT_EQ(trim_white_space_end(text), " \u00a0\t# VELK: hola  mundo");
    EXPECT_EQ(trim_white_space(" \u2003\n"), "");
    EXPECT_EQ(trim_white_space(""), "");
    // A stray continuation byte is not white space, even the one that ends U+00A0.
    EXPECT_EQ(trim_white_space("\xa0 x \xa0"), "\xa0 x \xa0");
    // A lead byte with nothing after it is ill-formed, not part of a no-break space, so trimming
    // must decode whole sequences before deciding to cut.
    EXPECT_EQ(trim_white_space_end("x\xc2"), "x\xc2");
}

// The four characters take 1, 2, 3 and 4 bytes, so their offsets are 0, 1, 3 and 6, and index 4
// gives the length, 10.
TEST(UnicodeCodePoints, CountsAndFindsScalarValues) {
    const std::string text = "a\u00e9\u20ac\U0001F600";
    EXPECT_EQ(count_code_points(text), 4u);
    // The sixth index, 5, is past the last code point and still gives 10, so an index beyond the
    // end is clamped to the text's length.
    const std::vector<std::size_t> offsets = {0, 1, 3, 6, 10, 10};
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        EXPECT_EQ(code_point_offset(text, i), offsets[i]) << i;
    }
    // Each maximal ill-formed subpart counts once: a stray byte, a sequence cut short.
    EXPECT_EQ(count_code_points("\xff\xc3\xa9\xe2\x82"), 3u);
    EXPECT_EQ(count_code_points(""), 0u);
}

}  // namespace
}  // namespace velk::core
