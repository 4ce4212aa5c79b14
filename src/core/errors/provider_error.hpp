#pragma once

// The one error value of every call to, or probe of, a language-model provider, so that the
// server and the client use the same words for the same failure.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/errors/kinded_error.hpp"

namespace velk::core {

enum class ProviderErrorKind : std::uint8_t {
    NotConfigured = 0,    // its configuration entry or a required setting (a key) is missing
    Unreachable = 1,      // not sent, or no answer arrived; text is the HTTP client's
    RequestFailed = 2,    // answered with a status outside 200-299
    InvalidResponse = 3,  // the answer's body cannot be read or decoded
};

// The fixed prefix of a kind's message, ending in a colon and one blank.
std::string_view provider_error_prefix(ProviderErrorKind kind);

class ProviderError : public KindedError<ProviderError, ProviderErrorKind> {
public:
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
    static std::string_view prefix(Kind kind) { return provider_error_prefix(kind); }

private:
    ProviderError(Kind kind, std::string text) : KindedError(kind, std::move(text)) {}
};

// Writes the message (prefix immediately followed by the text, nothing added, nothing escaped)
// to `out` and returns the iterator past it. Fails only as the output itself fails.
template <typename OutputIt>
OutputIt provider_error_message(const ProviderError& error, OutputIt out) {
    return write_error_message(error, out);
}

}  // namespace velk::core
