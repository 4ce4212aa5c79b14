#pragma once

// A fixed environment for the client's unit tests.

#include <map>
#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace velk::cli {

inline EnvLookup env_of(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) {
            return std::nullopt;
        }
        return it->second;
    };
}

}  // namespace velk::cli
