#include "core/http/charset.hpp"

#include "core/http/charset_unicode.hpp"

namespace velk::core {

std::optional<std::string> convert_to_utf8(const std::string& charset, std::string_view bytes) {
    const std::optional<KnownCharset> known = known_charset(charset);
    if (!known) {
        return std::nullopt;
    }
    if (known->form == CharsetForm::Converter) {
        return convert_with_system(*known, bytes);
    }
    return decode_unicode_form(known->form, bytes);
}

}  // namespace velk::core
