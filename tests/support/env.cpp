#include "support/env.hpp"

namespace velk::test {

EnvLookup env_of(Variables variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        if (const auto found = variables.find(name); found != variables.end()) {
            return found->second;
        }
        return std::nullopt;
    };
}

}  // namespace velk::test
