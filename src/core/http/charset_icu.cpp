#include "core/http/charset.hpp"

#include <unicode/ucnv.h>

#include <cstdint>
#include <string>

namespace velk::core {

std::optional<std::string> convert_with_system(const KnownCharset& charset,
                                               std::string_view bytes) {
    if (bytes.size() > static_cast<size_t>(INT32_MAX / 4)) {
        return std::nullopt;
    }
    auto length = static_cast<int32_t>(bytes.size());
    // No legacy charset takes more than three UTF-8 bytes per input byte.
    std::string out(bytes.size() * 3 + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const std::string name(charset.name);
    int32_t written = ucnv_convert("UTF-8", name.c_str(), out.data(),
                                   static_cast<int32_t>(out.size()), bytes.data(), length, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    out.resize(static_cast<size_t>(written));
    return out;
}

}  // namespace velk::core
