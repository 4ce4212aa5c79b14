#include "core/provider/endpoint.hpp"

namespace velk::core {

std::string_view trim_trailing_slashes(std::string_view endpoint) {
    while (!endpoint.empty() && endpoint.back() == '/') {
        endpoint.remove_suffix(1);
    }
    return endpoint;
}

}  // namespace velk::core
