#include "api/current_config.hpp"

namespace velk::api {

Result<core::VelkConfig, std::string> current_config(const EnvLookup& env) {
    auto loaded = core::load_config(env);
    if (loaded) {
        return std::move(loaded).value();
    }
    if (loaded.error().kind() == core::ConfigError::Kind::Read) {
        return Unexpected(core::to_string(loaded.error()));
    }
    return core::default_config();
}

}  // namespace velk::api
