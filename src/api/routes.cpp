#include "api/routes.hpp"

#include <string>

#include "api/respond.hpp"

namespace velk::api {

RouteMatch match_route(std::string_view method, std::string_view path) {
    bool known_path = false;
    for (const Route& route : k_routes) {
        if (route.path != path) {
            continue;
        }
        known_path = true;
        if (route.method == method || (method == "HEAD" && route.method == "GET")) {
            return RouteMatch::Found;
        }
    }
    return known_path ? RouteMatch::WrongMethod : RouteMatch::UnknownPath;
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
        if (route.method == "GET") {
            allowed += ", HEAD";
        }
    }
    return allowed;
}

httplib::Server::HandlerResponse refuse_unrouted(const httplib::Request& request,
                                                 httplib::Response& response) {
    switch (match_route(request.method, request.path)) {
        case RouteMatch::Found:
            return httplib::Server::HandlerResponse::Unhandled;
        case RouteMatch::UnknownPath:
            respond(response, 404, {}, k_text_type, request_has_body(request));
            break;
        case RouteMatch::WrongMethod:
            response.set_header("Allow", allowed_methods(request.path));
            respond(response, 405, {}, k_text_type, request_has_body(request));
            break;
    }
    return httplib::Server::HandlerResponse::Handled;
}

}  // namespace velk::api
