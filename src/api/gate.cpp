#include "api/gate.hpp"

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

bool passes_gate(std::optional<std::string_view> authorization, const EnvLookup& env) {
    if (!authorization || !is_header_text(*authorization) ||
        !authorization->starts_with(k_scheme)) {
        return false;
    }
    return core::verify_token(authorization->substr(k_scheme.size()), env);
}

}  // namespace velk::api
