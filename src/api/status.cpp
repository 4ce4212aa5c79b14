#include "api/status.hpp"

#include "base/version.hpp"

namespace velk::api {

HealthResponse health_response() {
    return {"ok", std::string(k_service_name)};
}

core::StatusResponse status_response(const core::VelkConfig& config) {
    return {std::string(k_version), config.provider.active, "active", config.safety.enabled};
}

}  // namespace velk::api
