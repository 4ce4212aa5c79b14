#include "api/http_message.hpp"

namespace velk::api {

namespace {

char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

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

bool request_has_body(const HttpRequest& request) {
    if (request.header("Transfer-Encoding")) {
        return true;
    }
    const auto length = request.header("Content-Length");
    return length && length->find_first_not_of('0') != std::string_view::npos;
}

HttpResponse json_answer(std::string json) {
    return {200, std::string(k_json_type), std::move(json), {}, false};
}

HttpResponse text_answer(int status, std::string text) {
    return {status, std::string(k_text_type), std::move(text), {}, false};
}

}  // namespace velk::api
