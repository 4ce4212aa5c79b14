#pragma once

// The client's one exchange with velk-api for a question: the pieces of `run_ask` that are
// decided before anything is sent, kept apart so they can be checked without a server.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/env_lookup.hpp"
#include "cli/output_mode.hpp"
#include "cli/style.hpp"
#include "core/host/host.hpp"
#include "core/wire/records.hpp"

namespace velk::cli {

inline constexpr std::string_view k_default_endpoint = "http://127.0.0.1:8080";
inline constexpr std::uint64_t k_default_timeout_seconds = 30;

// VELK_API_ENDPOINT unchanged (an empty value too) when it is set and valid UTF-8, else the
// default address.
std::string api_endpoint(const EnvLookup& env);

// The dimmed line after a time-out that says how to wait longer.
std::string raise_timeout_hint(const Painter& err);

// VELK_TIMEOUT as whole seconds ("+" allowed, nothing else), else 30 seconds.
std::chrono::milliseconds ask_timeout(const EnvLookup& env);

// The request's context from the host record; `force_powershell` only changes the dialect.
core::RequestContext request_context(const core::PlatformInfo& host, bool force_powershell);

// The question as sent: the message as typed in normal mode, behind the code-only
// instruction in raw and file mode; "safe" or "normal" from the safety switch.
core::AskRequest build_ask_request(const OutputMode& mode, const std::string& message,
                                   core::RequestContext context, bool safety_enabled);

}  // namespace velk::cli
