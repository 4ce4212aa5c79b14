#pragma once

// The charsets that reply bodies are decoded from, with their names and aliases: one table for
// every build, so that a body decodes the same way whichever system's converters do the work.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velk::core {

// How the bytes of a charset are read: through the system's converters (ICU's, or a Windows
// code page), or as one of the Unicode forms or ASCII, which are read the same way on every
// system.
enum class CharsetForm {
    Converter,
    Utf16,  // byte order from a leading BOM, which is dropped; big-endian without one
    Utf16Le,
    Utf16Be,
    Utf32,  // likewise
    Utf32Le,
    Utf32Be,
    // Seven-bit ASCII: a byte above 0x7F is no character of it (a code page would strip its
    // top bit and make 0x9B an escape).
    Ascii,
};

struct KnownCharset {
    std::string_view name;        // the preferred name, which ICU's converters take
    std::uint32_t code_page = 0;  // the Windows code page that decodes a `Converter` charset
    CharsetForm form = CharsetForm::Converter;
};

// The charset `name` stands for: a preferred name or one of its aliases ("cp1252", "latin1",
// "ISO_8859-1:1987", "utf-16"), compared as ICU compares charset names, without case and with
// everything but letters and digits left out. Absent for a charset that no build decodes.
std::optional<KnownCharset> known_charset(std::string_view name);

}  // namespace velk::core
