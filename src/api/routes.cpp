/*
 * Resolves requests against k_routes: find_route picks the handler, and for requests the table
 * does not serve, unrouted_answer picks 404 or 405, with allowed_methods building the Allow
 * header.
 */
#include "api/routes.hpp"

namespace velk::api {

RouteLookup find_route(std::string_view method, std::string_view path) {
    RouteLookup lookup;
    for (const Route& route : k_routes) {
        if (route.path != path) {
            continue;
        }
        // A matching path with no matching method yet means 405 unless a later entry serves the
        // method, so the scan goes on.
        lookup.match = RouteMatch::WrongMethod;
        if (route.method == method || (method == "HEAD" && route.method == "GET")) {
            return {RouteMatch::Found, &route};
        }
    }
    return lookup;
}

std::string allowed_methods(std::string_view path) {
    std::string allowed;
    for (const Route& route : k_routes) {
        if (route.path != path) {
            continue;
        }
        if (!allowed.empty()) {
            allowed += ", ";
        }
        allowed += route.method;
        // For example, "/health" lists "GET, HEAD", and "/v1/ask" lists "POST".
        if (route.method == "GET") {
            allowed += ", HEAD";
        }
    }
    return allowed;
}

HttpResponse unrouted_answer(RouteMatch match, std::string_view path) {
    HttpResponse answer;
    if (match == RouteMatch::WrongMethod) {
        answer.status = 405;
        answer.headers.emplace_back("Allow", allowed_methods(path));
    } else {
        // A 404 carries no headers and no body.
        answer.status = 404;
    }
    return answer;
}

}  // namespace velk::api
