/*
 * Looks header fields up by name, ignoring ASCII letter case.
 */
#include "support/headers.hpp"

#include <algorithm>

namespace velk::test {

namespace {

// Only A to Z are folded, so "Content-Type" matches "content-TYPE"; every other byte must be
// equal.
bool same_name(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

// Searches in sent order, so a repeated field yields its first value.
std::optional<std::string> HeaderFields::get(std::string_view name) const {
    for (const auto& [field, value] : fields) {
        if (same_name(field, name)) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace velk::test
