#include "core/provider_error.hpp"

#include <array>
#include <iterator>

namespace velk::core {

std::string_view provider_error_prefix(ProviderError::Kind kind) {
    constexpr std::array<std::string_view, 4> k_prefixes = {
        "provider not configured: ", "provider unreachable: ", "request failed: ",
        "invalid response: "};
    const auto index = static_cast<std::size_t>(kind);
    return index < k_prefixes.size() ? k_prefixes[index] : std::string_view();
}

std::string to_string(const ProviderError& error) {
    std::string message;
    message.reserve(provider_error_prefix(error.kind()).size() + error.text().size());
    provider_error_message(error, std::back_inserter(message));
    return message;
}

}  // namespace velk::core
