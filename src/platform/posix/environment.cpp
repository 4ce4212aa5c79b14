#include "platform/environment.hpp"

#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace velk::platform {

// The lookup is handed to other threads, and getenv there would race with any change of the
// environment: it reads a copy made when it is made. As with getenv, the first entry of a name
// is the one that counts.
EnvLookup process_environment() {
    using Variables = std::map<std::string, std::string, std::less<>>;
    auto variables = std::make_shared<Variables>();
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (const std::size_t equals = text.find('='); equals != std::string_view::npos) {
            variables->emplace(text.substr(0, equals), text.substr(equals + 1));
        }
    }
    return [copy = std::shared_ptr<const Variables>(std::move(variables))](
               std::string_view name) -> std::optional<std::string> {
        if (const auto found = copy->find(name); found != copy->end()) {
            return found->second;
        }
        return std::nullopt;
    };
}

}  // namespace velk::platform
