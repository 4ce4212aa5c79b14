#pragma once

// An error of one of a few kinds, each with a fixed message prefix; its message is the prefix
// immediately followed by the held text, with nothing added. The configuration and provider
// errors are both of this shape.

#include <algorithm>
#include <concepts>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace velk::core {

// Marks every kinded error, so that formatting serves all of them at once.
struct KindedErrorBase {};

// `Derived` supplies `static std::string_view prefix(KindT)`.
template <typename Derived, typename KindT>
class KindedError : public KindedErrorBase {
public:
    using Kind = KindT;

    Kind kind() const { return m_kind; }
    // The held text, without the kind's prefix.
    const std::string& text() const { return m_text; }

    bool operator==(const KindedError& other) const {
        return m_kind == other.m_kind && m_text == other.m_text;
    }

protected:
    KindedError(Kind kind, std::string text) : m_kind(kind), m_text(std::move(text)) {}

private:
    Kind m_kind;
    std::string m_text;
};

// Writes the message to `out` and returns the iterator past it. Fails only as `out` fails.
template <typename Derived, typename Kind, typename OutputIt>
OutputIt write_error_message(const KindedError<Derived, Kind>& error, OutputIt out) {
    const std::string_view prefix = Derived::prefix(error.kind());
    out = std::copy(prefix.begin(), prefix.end(), out);
    return std::copy(error.text().begin(), error.text().end(), out);
}

// The error's text form: exactly its message.
template <typename Derived, typename Kind>
std::string to_string(const KindedError<Derived, Kind>& error) {
    std::string message(Derived::prefix(error.kind()));
    message += error.text();
    return message;
}

}  // namespace velk::core

// `{}` of a kinded error is its message; width and alignment apply as to any text.
template <typename Error>
requires std::derived_from<Error, velk::core::KindedErrorBase>
struct fmt::formatter<Error> : fmt::formatter<std::string_view> {
    template <typename FormatContext>
    auto format(const Error& error, FormatContext& context) const {
        return fmt::formatter<std::string_view>::format(velk::core::to_string(error), context);
    }
};
