#pragma once

// The one error value of every call to, or probe of, a language-model provider, so that the
// server and the client use the same words for the same failure.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace velk::core {

class ProviderError {
public:
    enum class Kind : std::uint8_t {
        NotConfigured = 0,    // its configuration entry or a required setting (a key) is missing
        Unreachable = 1,      // not sent, or no answer arrived; text is the HTTP client's
        RequestFailed = 2,    // answered with a status outside 200-299
        InvalidResponse = 3,  // the answer's body cannot be read or decoded
    };

    static ProviderError not_configured(std::string text) {
        return {Kind::NotConfigured, std::move(text)};
    }
    static ProviderError unreachable(std::string text) {
        return {Kind::Unreachable, std::move(text)};
    }
    static ProviderError request_failed(std::string text) {
        return {Kind::RequestFailed, std::move(text)};
    }
    static ProviderError invalid_response(std::string text) {
        return {Kind::InvalidResponse, std::move(text)};
    }

    Kind kind() const { return m_kind; }
    // The text the builder supplied, without the kind's prefix.
    const std::string& text() const { return m_text; }

    bool operator==(const ProviderError&) const = default;

private:
    ProviderError(Kind kind, std::string text) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    std::string m_text;
};

// The fixed prefix of a kind's message, ending in a colon and one blank.
std::string_view provider_error_prefix(ProviderError::Kind kind);

// Writes the message (prefix immediately followed by the text, nothing added, nothing escaped)
// to `out` and returns the iterator past it. Fails only as the output itself fails.
template <typename OutputIt>
OutputIt provider_error_message(const ProviderError& error, OutputIt out) {
    const std::string_view prefix = provider_error_prefix(error.kind());
    out = std::copy(prefix.begin(), prefix.end(), out);
    return std::copy(error.text().begin(), error.text().end(), out);
}

// The error's text form: exactly its message.
std::string to_string(const ProviderError& error);

}  // namespace velk::core

// Formatting and logging show the message, so `{}` of a ProviderError is its text form.
template <>
struct fmt::formatter<velk::core::ProviderError> : fmt::formatter<std::string_view> {
    template <typename FormatContext>
    auto format(const velk::core::ProviderError& error, FormatContext& context) const {
        return fmt::formatter<std::string_view>::format(velk::core::to_string(error), context);
    }
};
