#include "api/http_message.hpp"

#include <algorithm>

namespace velk::api {

namespace {

char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_scheme(std::string_view scheme) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (scheme.empty() || !letter(scheme.front())) {
        return false;
    }
    return std::all_of(scheme.begin(), scheme.end(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

}  // namespace

std::optional<AbsoluteTarget> absolute_target(std::string_view target) {
    const std::size_t scheme_end = target.find("://");
    if (scheme_end == std::string_view::npos || !is_scheme(target.substr(0, scheme_end))) {
        return std::nullopt;
    }
    AbsoluteTarget parts;
    parts.scheme = target.substr(0, scheme_end);
    const std::string_view rest = target.substr(scheme_end + 3);
    const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    parts.authority = rest.substr(0, authority_end);
    if (const std::size_t at = parts.authority.rfind('@'); at != std::string_view::npos) {
        parts.authority.remove_prefix(at + 1);
    }
    const std::string_view path = rest.substr(authority_end);
    parts.path = path.starts_with('/') ? path.substr(0, path.find_first_of("?#")) : "/";
    return parts;
}

std::string routed_path(std::string_view target) {
    if (const auto parts = absolute_target(target);
        parts && (equals_ignoring_case(parts->scheme, "http") ||
                  equals_ignoring_case(parts->scheme, "https"))) {
        return std::string(parts->path);
    }
    return std::string(target.substr(0, target.find('?')));
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower_ascii(a[i]) != lower_ascii(b[i])) {
            return false;
        }
    }
    return true;
}

std::optional<std::string_view> HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equals_ignoring_case(key, name)) {
            return std::string_view(value);
        }
    }
    return std::nullopt;
}

std::size_t HttpRequest::header_count(std::string_view name) const {
    std::size_t count = 0;
    for (const auto& entry : headers) {
        count += equals_ignoring_case(entry.first, name) ? 1 : 0;
    }
    return count;
}

HttpResponse json_answer(std::string json) {
    return {200, std::string(k_json_type), std::move(json), {}};
}

HttpResponse text_answer(int status, std::string text) {
    return {status, std::string(k_text_type), std::move(text), {}};
}

}  // namespace velk::api
