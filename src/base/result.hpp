#pragma once

// A value or an error, with the interface of C++23's std::expected (which one of our two
// compilers lacks). Errors are values: every fallible operation of the project returns one.

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace velk {

template <typename E>
class Unexpected {
public:
    explicit Unexpected(E error) : m_error(std::move(error)) {}
    const E& error() const& { return m_error; }
    E&& error() && { return std::move(m_error); }

private:
    E m_error;
};

template <typename E>
Unexpected(E) -> Unexpected<E>;

template <typename T, typename E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    Result() requires std::is_default_constructible_v<T> : m_state(std::in_place_index<0>) {}
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    // The constraint keeps Result itself out, so copies and moves still pick their own
    // constructors.
    // NOLINTBEGIN(bugprone-forwarding-reference-overload)
    template <typename U>
    requires std::is_constructible_v<T, U&&> &&
        (!std::is_same_v<std::decay_t<U>, Result>)&&(!std::is_same_v<std::decay_t<U>, T>)
            Result(U&& value)
        : m_state(std::in_place_index<0>, T(std::forward<U>(value))) {}
    // NOLINTEND(bugprone-forwarding-reference-overload)
    template <typename G>
    Result(Unexpected<G> error) : m_state(std::in_place_index<1>, E(std::move(error).error())) {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & {
        assert(has_value());
        return std::get<0>(m_state);
    }
    const T& value() const& {
        assert(has_value());
        return std::get<0>(m_state);
    }
    T&& value() && {
        assert(has_value());
        return std::get<0>(std::move(m_state));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & {
        assert(!has_value());
        return std::get<1>(m_state);
    }
    const E& error() const& {
        assert(!has_value());
        return std::get<1>(m_state);
    }
    E&& error() && {
        assert(!has_value());
        return std::get<1>(std::move(m_state));
    }

    template <typename U>
    T value_or(U&& fallback) const& {
        return has_value() ? value() : T(std::forward<U>(fallback));
    }
    template <typename U>
    T value_or(U&& fallback) && {
        return has_value() ? std::move(*this).value() : T(std::forward<U>(fallback));
    }

private:
    std::variant<T, E> m_state;
};

// Result of an operation that yields nothing but may fail.
template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <typename G>
    Result(Unexpected<G> error) : m_error(E(std::move(error).error())) {}

    bool has_value() const { return !m_error.has_value(); }
    explicit operator bool() const { return has_value(); }
    void value() const { assert(has_value()); }

    E& error() & { return *m_error; }
    const E& error() const& { return *m_error; }
    E&& error() && { return std::move(*m_error); }

private:
    std::optional<E> m_error;
};

}  // namespace velk
