#pragma once

// The route table, in registration order, with the handler of each route. The server serves
// from it alone, so requests outside it are answered before any body is read: an unknown path
// gets 404, a known path with another method 405.

#include <array>
#include <string>
#include <string_view>

#include "api/handlers.hpp"

namespace velk::api {

using Handler = HandlerResult (*)(const ServerContext&, const HttpRequest&);

struct Route {
    std::string_view method;
    std::string_view path;
    Handler handler = nullptr;
    // The handler reads a JSON body; other routes leave any body unread.
    bool takes_body = false;
};

inline constexpr std::array<Route, 6> k_routes{{
    {"GET", "/health", &health_handler, false},
    {"GET", "/v1/status", &status_handler, false},
    {"POST", "/v1/ask", &ask_endpoint, true},
    {"POST", "/v1/explain", &explain_endpoint, true},
    {"POST", "/v1/command", &command_endpoint, true},
    {"POST", "/v1/provider/test", &provider_test_handler, true},
}};

enum class RouteMatch { Found, UnknownPath, WrongMethod };

struct RouteLookup {
    RouteMatch match = RouteMatch::UnknownPath;
    const Route* route = nullptr;  // set when found
};

// The route that serves `method` on `path`. HEAD is served wherever GET is.
RouteLookup find_route(std::string_view method, std::string_view path);

// The methods served on `path`, as an Allow header lists them ("GET, HEAD").
std::string allowed_methods(std::string_view path);

// The answer to a request that the table does not serve: 404, or 405 with Allow.
HttpResponse unrouted_answer(RouteMatch match, std::string_view path);

}  // namespace velk::api
