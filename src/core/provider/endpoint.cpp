#include "core/provider/endpoint.hpp"

namespace velk::core {

namespace {

bool is_version_segment(std::string_view segment) {
    return segment.size() >= 2 && segment[0] == 'v' && segment[1] >= '0' && segment[1] <= '9';
}

// Where the endpoint's path begins, after its first "/"; npos when it has no path. The scheme's
// "//" is not the start of a path.
std::size_t path_start(std::string_view endpoint) {
    const std::size_t scheme = endpoint.find("://");
    const std::size_t authority = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t slash = endpoint.find('/', authority);
    return slash == std::string_view::npos ? slash : slash + 1;
}

}  // namespace

std::string_view trim_trailing_slashes(std::string_view endpoint) {
    while (!endpoint.empty() && endpoint.back() == '/') {
        endpoint.remove_suffix(1);
    }
    return endpoint;
}

bool has_version_segment(std::string_view endpoint) {
    const std::size_t start = path_start(endpoint);
    if (start == std::string_view::npos) {
        return false;
    }
    std::string_view rest = endpoint.substr(start);
    rest = rest.substr(0, rest.find_first_of("?#"));
    while (!rest.empty()) {
        const std::size_t end = rest.find('/');
        if (is_version_segment(rest.substr(0, end))) {
            return true;
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return false;
}

std::string_view without_trailing_version(std::string_view endpoint) {
    endpoint = trim_trailing_slashes(endpoint);
    const std::size_t start = path_start(endpoint);
    // A query or fragment ends the endpoint with something that is no path segment.
    if (start == std::string_view::npos ||
        endpoint.find_first_of("?#", start) != std::string_view::npos) {
        return endpoint;
    }
    const std::size_t last = endpoint.rfind('/');
    if (!is_version_segment(endpoint.substr(last + 1))) {
        return endpoint;
    }
    return trim_trailing_slashes(endpoint.substr(0, last));
}

std::string with_path(std::string_view endpoint, std::string_view path) {
    const std::size_t query = endpoint.find_first_of("?#", origin_of(endpoint).size());
    std::string url(trim_trailing_slashes(endpoint.substr(0, query)));
    url += path;
    if (query != std::string_view::npos) {
        url += endpoint.substr(query);
    }
    return url;
}

std::string_view origin_of(std::string_view endpoint) {
    const std::size_t scheme = endpoint.find("://");
    if (scheme == std::string_view::npos) {
        return endpoint;
    }
    // A password may hold "/", "?" or "#": the host begins after the last "@".
    const std::size_t at = endpoint.rfind('@');
    const std::size_t host = at == std::string_view::npos || at < scheme ? scheme + 3 : at + 1;
    return endpoint.substr(0, endpoint.find_first_of("/?#", host));
}

}  // namespace velk::core
