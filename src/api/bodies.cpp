#include "api/bodies.hpp"

namespace velk::api {

std::string serialize_health_response(const HealthResponse& response) {
    return core::write_record(response);
}

std::string serialize_provider_test_response(const ProviderTestResponse& response) {
    return core::write_record(response);
}

Result<ProviderTestRequest, core::DecodeError> read_provider_test_request(std::string_view body) {
    return core::read_record_prefix<ProviderTestRequest>(body);
}

}  // namespace velk::api
