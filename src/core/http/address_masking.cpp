#include "core/http/address_masking.hpp"

#include <optional>

#include "core/http/transport.hpp"

namespace velk::core {

namespace {

std::string_view without_query_and_fragment(std::string_view text) {
    return text.substr(0, text.find_first_of("?#"));
}

// A user part without a password is a token itself ("http://TOKEN@host"); beside a password it
// is a name.
std::string normalised(const transport::UrlParts& parts, bool has_password) {
    std::string shown = parts.scheme + "://";
    if (parts.user) {
        shown += (has_password || parts.user->empty() ? *parts.user : "****") + "@";
    }
    shown += parts.host;
    if (!parts.default_port) {
        shown += ":" + parts.port;
    }
    return shown + parts.path;
}

}  // namespace

std::string mask_url(std::string_view url) {
    const std::size_t scheme_end = url.find("://");
    const std::size_t start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
    const std::size_t last_at = url.rfind('@');
    std::optional<transport::UrlParts> parts = transport::parse_url(url);
    std::string stripped;
    bool has_password = false;
    if (last_at != std::string_view::npos && last_at >= start) {
        // A parser ends the user part at the first "/", "?" or "#", a person writing a
        // password does not: whichever reading was meant, nothing before the last "@" shows.
        const std::string_view user_part = url.substr(start, last_at - start);
        has_password = user_part.find(':') != std::string_view::npos;
        if (!parts || user_part.find_first_of("/?#@") != std::string_view::npos) {
            stripped = std::string(url.substr(0, start)).append(url.substr(last_at));
            url = stripped;
            parts = transport::parse_url(url);
        }
    }
    if (!parts) {
        return std::string(without_query_and_fragment(url));
    }
    return normalised(*parts, has_password);
}

std::string mask_endpoint(std::string_view endpoint) {
    if (endpoint.find_first_of("@?#") == std::string_view::npos) {
        return std::string(endpoint);
    }
    return mask_url(endpoint);
}

}  // namespace velk::core
