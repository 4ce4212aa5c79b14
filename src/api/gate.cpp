#include "api/gate.hpp"

#include <spdlog/logger.h>

#include "core/config/credentials.hpp"

namespace velk::api {

namespace {

constexpr std::string_view k_scheme = "Bearer ";

bool is_header_text(std::string_view value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c != '\t' && (byte < 0x20 || byte > 0x7E)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool gate_required(const EnvLookup& env) {
    const auto value = env("VELK_REQUIRE_AUTH");
    return value && *value == "true";
}

bool passes_gate(std::optional<std::string_view> authorization, const EnvLookup& env,
                 spdlog::logger& logger) {
    const bool well_formed =
        authorization && is_header_text(*authorization) && authorization->starts_with(k_scheme);
    // The file is judged whatever the header holds, so that an operator learns of a file that
    // no token can open from the first request on.
    const auto checked = core::check_token(
        well_formed ? authorization->substr(k_scheme.size()) : std::string_view(), env);
    if (!checked) {
        logger.error("{}", checked.error());
        return false;
    }
    return well_formed && *checked;
}

}  // namespace velk::api
