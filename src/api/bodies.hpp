#pragma once

// The bodies that only velk-api knows: the health answer and the provider test's request and
// answer. The records it shares with the client are in core/wire.hpp.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/result.hpp"
#include "core/json/reader.hpp"
#include "core/json/record.hpp"

namespace velk::api {

struct HealthResponse {
    std::string status;
    std::string service;

    bool operator==(const HealthResponse&) const = default;
};

// The provider entry to test; absent: the configuration's active provider.
struct ProviderTestRequest {
    std::optional<std::string> provider;

    bool operator==(const ProviderTestRequest&) const = default;
};

struct ProviderTestResponse {
    std::string provider;
    std::string endpoint;
    std::string status;  // "reachable", "unhealthy", "unreachable" or "error"
    std::string message;

    bool operator==(const ProviderTestResponse&) const = default;
};

std::string serialize_health_response(const HealthResponse& response);
std::string serialize_provider_test_response(const ProviderTestResponse& response);

// Reads one ProviderTestRequest from the start of a request body; what follows is not looked at.
Result<ProviderTestRequest, core::DecodeError> read_provider_test_request(std::string_view body);

}  // namespace velk::api

namespace velk::core {

template <>
struct JsonRecord<api::HealthResponse> {
    static constexpr std::string_view name = "HealthResponse";
    static constexpr auto fields =
        std::make_tuple(required("status", &api::HealthResponse::status),
                        required("service", &api::HealthResponse::service));
};

template <>
struct JsonRecord<api::ProviderTestRequest> {
    static constexpr std::string_view name = "ProviderTestRequest";
    // Defaulted rather than optional: the array form may leave its one position off.
    static constexpr auto fields =
        std::make_tuple(defaulted("provider", &api::ProviderTestRequest::provider));
};

template <>
struct JsonRecord<api::ProviderTestResponse> {
    static constexpr std::string_view name = "ProviderTestResponse";
    static constexpr auto fields =
        std::make_tuple(required("provider", &api::ProviderTestResponse::provider),
                        required("endpoint", &api::ProviderTestResponse::endpoint),
                        required("status", &api::ProviderTestResponse::status),
                        required("message", &api::ProviderTestResponse::message));
};

}  // namespace velk::core
