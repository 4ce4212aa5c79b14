#include "core/provider/gemini_host.hpp"

#include "core/provider/endpoint.hpp"

namespace velk::core {

std::string gemini_base_url(const EnvLookup& env) {
    auto configured = env(k_gemini_base_url_variable);
    std::string_view base = configured && !configured->empty() ? *configured : k_gemini_public_host;
    return std::string(trim_trailing_slashes(base));
}

}  // namespace velk::core
