/*
 * Maps each provider error kind to its message prefix by the enum's numeric value, so the array
 * must keep the enum's declaration order.
 */
#include "core/errors/provider_error.hpp"

#include <array>

namespace velk::core {

std::string_view provider_error_prefix(ProviderErrorKind kind) {
    constexpr std::array<std::string_view, 4> k_prefixes = {
        "provider not configured: ", "provider unreachable: ", "request failed: ",
        "invalid response: "};
    const auto index = static_cast<std::size_t>(kind);
    // A value outside the four kinds gets an empty prefix.
    return index < k_prefixes.size() ? k_prefixes[index] : std::string_view();
}

}  // namespace velk::core
