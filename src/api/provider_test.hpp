#pragma once

// POST /v1/provider/test: probes one provider entry (the active one unless the request names
// another) and tells whether it answers.

#include <functional>
#include <string>
#include <variant>

#include <spdlog/fwd.h>

#include "api/bodies.hpp"
#include "base/env_lookup.hpp"
#include "core/config/config.hpp"
#include "core/provider/probe.hpp"
#include "core/provider/probe_target.hpp"

namespace velk::api {

using ProbeTarget = core::ProbeTarget;

// The entry and probe kind for the request's provider (else the configuration's active one),
// chosen by core::probe_target_for. A custom name without its entry, or any other name, is
// answered at once without probing.
std::variant<ProbeTarget, ProviderTestResponse> resolve_probe_target(
    const ProviderTestRequest& request, const core::VelkConfig& config);

// The answer to a request that did not pass the gate: nothing of the configuration in it.
ProviderTestResponse unauthorized_test_response(const ProviderTestRequest& request);

// The answer for a probe's outcome, the endpoint masked as reports show it.
ProviderTestResponse probe_answer(const ProbeTarget& target,
                                  const Result<bool, core::ProviderError>& outcome);

using Probe = std::function<Result<bool, core::ProviderError>(core::ProviderKind,
                                                              const core::ProviderEntry&)>;

// The route after the gate: configuration, target, probe, answer. A configuration file that
// cannot be used is answered with status "error" and its text, and logged as an error.
ProviderTestResponse test_provider(const ProviderTestRequest& request, const EnvLookup& env,
                                   const Probe& probe, spdlog::logger& logger);

}  // namespace velk::api
