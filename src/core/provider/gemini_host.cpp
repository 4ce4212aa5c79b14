#include "core/provider/gemini_host.hpp"

namespace velk::core {

std::string gemini_base_url(const platform::EnvLookup& env) {
    std::string base(k_gemini_public_host);
    if (auto configured = env(k_gemini_base_url_variable); configured && !configured->empty()) {
        base = *configured;
    }
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

}  // namespace velk::core
