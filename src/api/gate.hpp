#pragma once

// The optional bearer-token gate of the question routes, on only when VELK_REQUIRE_AUTH is
// exactly "true".

#include <optional>
#include <string_view>

#include <spdlog/fwd.h>

#include "base/env_lookup.hpp"

namespace velk::api {

// What a gated route answers a request that does not pass.
inline constexpr std::string_view k_unauthorized_text =
    "Unauthorized. Use 'velk login --token' to authenticate.";

// True when VELK_REQUIRE_AUTH holds exactly "true".
bool gate_required(const EnvLookup& env);

// Whether a request with this Authorization value (absent: no header) may pass: the value
// must be visible ASCII or tabs and start with "Bearer ", and the rest, unchanged, must be
// the stored token. Reads the credentials file at every call; a file another user could have
// written opens nothing, and each refusal for it is logged as an error with the reason.
bool passes_gate(std::optional<std::string_view> authorization, const EnvLookup& env,
                 spdlog::logger& logger);

}  // namespace velk::api
