#include "api/current_config.hpp"

namespace velk::api {

core::VelkConfig current_config(const EnvLookup& env) {
    auto loaded = core::load_config(env);
    return loaded ? std::move(loaded).value() : core::default_config();
}

}  // namespace velk::api
