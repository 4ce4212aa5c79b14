#include <gtest/gtest.h>

#include <string>

#include "core/http/charset_table.hpp"
#include "core/http/charset_unicode.hpp"

namespace velk::core {
namespace {

TEST(Charset, NamesAreComparedAsIcuComparesThem) {
    struct Case {
        const char* name;
        const char* preferred;  // null: not known
    };
    const Case cases[] = {
        {"windows-1252", "windows-1252"},
        {"CP1252", "windows-1252"},
        {"x-cp1252", "windows-1252"},
        {"ISO-8859-1", "ISO-8859-1"},
        {"iso8859_1", "ISO-8859-1"},
        {"Latin1", "ISO-8859-1"},
        {"utf16", "UTF-16"},
        {"UTF_16le", "UTF-16LE"},
        {"Shift-JIS", "Shift_JIS"},
        {"ks_c_5601-1987", "windows-949"},
        {"no-such-set", nullptr},
        {"", nullptr},
        {"--", nullptr},
        {"iso-8859", nullptr},
    };
    for (const Case& c : cases) {
        const auto known = known_charset(c.name);
        if (c.preferred == nullptr) {
            EXPECT_FALSE(known) << c.name;
        } else {
            ASSERT_TRUE(known) << c.name;
            EXPECT_EQ(known->name, c.preferred) << c.name;
        }
    }
}

// The same on every system: no code page strips the top bit into an escape.
TEST(Charset, AsciiReadsEveryHighByteAsAReplacement) {
    const auto known = known_charset("us-ascii");
    ASSERT_TRUE(known);
    EXPECT_EQ(decode_unicode_form(known->form, "Configuraci\xC3\xB3n \x9B[2J"),
              "Configuraci\uFFFD\uFFFDn \uFFFD[2J");
}

TEST(Charset, UnicodeFormsReadTheirByteOrderAndReplaceWhatIsBroken) {
    struct Case {
        CharsetForm form;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        // A leading mark chooses the order and is dropped; without one the order is big-endian.
        {CharsetForm::Utf16, std::string("\xFE\xFF\0a", 4), "a"},
        {CharsetForm::Utf16,
         std::string("\xFF\xFE"
                     "a\0",
                     4),
         "a"},
        {CharsetForm::Utf16, std::string("\0a", 2), "a"},
        // A form with its order keeps a mark as U+FEFF.
        {CharsetForm::Utf16Le,
         std::string("\xFF\xFE"
                     "a\0",
                     4),
         "\xEF\xBB\xBF"
         "a"},
        // Unpaired surrogates and a byte left over become U+FFFD each.
        {CharsetForm::Utf16Be, std::string("\xD8\x3D\0a", 4),
         "\xEF\xBF\xBD"
         "a"},
        {CharsetForm::Utf16Be, std::string("\xDE\x00\0a", 4),
         "\xEF\xBF\xBD"
         "a"},
        {CharsetForm::Utf16Be, std::string("\0a\0", 3), "a\xEF\xBF\xBD"},
        {CharsetForm::Utf32,
         std::string("\xFF\xFE\0\0"
                     "a\0\0\0",
                     8),
         "a"},
        {CharsetForm::Utf32Be, std::string("\0\x11\0\0\0\0\xD8\0\0\0\0a\0", 13),
         "\xEF\xBF\xBD\xEF\xBF\xBD"
         "a\xEF\xBF\xBD"},
        {CharsetForm::Utf32Le, std::string("\0\xF6\x01\0", 4), "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_unicode_form(c.form, c.bytes), c.text) << static_cast<int>(c.form);
    }
}

}  // namespace
}  // namespace velk::core
