#pragma once

// The two routes without a request body: GET /health and GET /v1/status.

#include "api/bodies.hpp"
#include "core/config/config.hpp"
#include "core/wire/records.hpp"

namespace velk::api {

inline constexpr std::string_view k_service_name = "velk-api";

HealthResponse health_response();

// Version, the active provider name as written, "active", and the safety switch.
core::StatusResponse status_response(const core::VelkConfig& config);

}  // namespace velk::api
