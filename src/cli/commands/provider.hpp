#pragma once

// velk provider list and test: the configured provider entries, and whether the active provider
// answers at all, probed straight from the client (no velk-api needed).

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "cli/style.hpp"
#include "core/config/config.hpp"
#include "core/errors/provider_error.hpp"
#include "core/provider/probe_target.hpp"

namespace velk::cli {

// One entry's block: its name behind a marker (a green "●" for the active entry), then endpoint,
// model and masked key when present, then an empty line.
std::string provider_entry_text(std::string_view name, const core::ProviderEntry& entry,
                                bool active, const Painter& out);

// The provider list report: the active name, then every present entry in the fixed order.
std::string provider_list_text(const core::VelkConfig& config, const Painter& out);

// The error line for a name with nothing to probe.
std::string probe_refusal_text(const std::string& name, core::ProbeRefusal refusal,
                               const Painter& err);

// The header of the test and the "Probando:" line with the address probed (`address`, shown as
// endpoints are), shown before the probe is sent.
std::string provider_test_header(const core::ProbeTarget& target, std::string_view address,
                                 const Painter& out);

// The "Estado:" line for a probe's outcome and the empty line after it.
std::string provider_test_result(const Result<bool, core::ProviderError>& outcome,
                                 const Painter& out);

}  // namespace velk::cli
