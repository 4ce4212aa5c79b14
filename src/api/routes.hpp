#pragma once

// The route table, in registration order, so that requests outside it can be answered before
// any body is read: an unknown path gets 404, a known path with another method 405.

#include <httplib.h>

#include <array>
#include <string_view>

namespace velk::api {

struct Route {
    std::string_view method;
    std::string_view path;
};

inline constexpr std::array<Route, 6> k_routes{{
    {"GET", "/health"},
    {"GET", "/v1/status"},
    {"POST", "/v1/ask"},
    {"POST", "/v1/explain"},
    {"POST", "/v1/command"},
    {"POST", "/v1/provider/test"},
}};

enum class RouteMatch { Found, UnknownPath, WrongMethod };

// Whether the table serves `method` on `path`. HEAD is served wherever GET is.
RouteMatch match_route(std::string_view method, std::string_view path);

// The methods served on `path`, as an Allow header lists them ("GET, HEAD").
std::string allowed_methods(std::string_view path);

// Answers the requests that the table does not serve (404, 405 with Allow) and leaves the
// rest to the handlers.
httplib::Server::HandlerResponse refuse_unrouted(const httplib::Request& request,
                                                 httplib::Response& response);

}  // namespace velk::api
