#pragma once

// Which entry and probe a provider name stands for. The server's test route and the client's
// provider test both choose through here, so a name means the same entry in both programs.

#include <cstdint>
#include <string>

#include "base/result.hpp"
#include "core/config/config.hpp"
#include "core/provider/probe.hpp"

namespace velk::core {

// What to probe for a provider name.
struct ProbeTarget {
    std::string name;
    ProviderKind kind = ProviderKind::Custom;
    ProviderEntry entry;

    bool operator==(const ProbeTarget&) const = default;
};

// Why a name has nothing to probe.
enum class ProbeRefusal : std::uint8_t {
    CustomNotConfigured,  // "custom" without a custom entry
    UnknownProvider,      // none of the four names (compared exactly, case-sensitive)
};

// The configured entry for `name`, else the built-in endpoint for ollama, velk-cloud and gemini
// (an entry with only its endpoint). Custom has no built-in entry.
Result<ProbeTarget, ProbeRefusal> probe_target_for(std::string name, const VelkConfig& config);

}  // namespace velk::core
