/*
 * Checks the API route table through find_route, which sorts a method and path into Found,
 * WrongMethod or UnknownPath and gives the route's handler only when it is Found. Matching is
 * exact, so a lowercase method or a trailing slash does not match. allowed_methods lists the
 * methods a path accepts. unrouted_answer turns a WrongMethod match into a 405 with an Allow
 * header and an UnknownPath match into a 404.
 */
#include "api/routes.hpp"

#include <gtest/gtest.h>

namespace velk::api {
namespace {

TEST(ApiRoutes, TellsUnknownPathsFromWrongMethods) {
    const struct {
        const char* method;
        const char* path;
        RouteMatch match;
        Handler handler;
    } cases[] = {
        {"GET", "/health", RouteMatch::Found, &health_handler},
        {"HEAD", "/v1/status", RouteMatch::Found, &status_handler},
        {"POST", "/v1/command", RouteMatch::Found, &command_endpoint},
        {"POST", "/v1/provider/test", RouteMatch::Found, &provider_test_handler},
        {"POST", "/health", RouteMatch::WrongMethod, nullptr},
        {"GET", "/v1/ask", RouteMatch::WrongMethod, nullptr},
        {"HEAD", "/v1/ask", RouteMatch::WrongMethod, nullptr},
        {"get", "/health", RouteMatch::WrongMethod, nullptr},
        {"GET", "/v2/status", RouteMatch::UnknownPath, nullptr},
        {"GET", "/health/", RouteMatch::UnknownPath, nullptr},
    };
    for (const auto& c : cases) {
        const RouteLookup lookup = find_route(c.method, c.path);
        EXPECT_EQ(lookup.match, c.match) << c.method << " " << c.path;
        // A lookup without a route compares as nullptr, so the rows that are not Found also check
        // that no handler comes back.
        EXPECT_EQ(lookup.route ? lookup.route->handler : nullptr, c.handler)
            << c.method << " " << c.path;
    }
    EXPECT_EQ(allowed_methods("/health"), "GET, HEAD");
    EXPECT_EQ(allowed_methods("/v1/ask"), "POST");
    // The Allow header holds the same list that allowed_methods gives for the path, here
    // /v1/status.
    const HttpResponse not_allowed = unrouted_answer(RouteMatch::WrongMethod, "/v1/status");
    EXPECT_EQ(not_allowed.status, 405);
    EXPECT_EQ(not_allowed.headers, (HeaderList{{"Allow", "GET, HEAD"}}));
    EXPECT_EQ(unrouted_answer(RouteMatch::UnknownPath, "/x").status, 404);
}

}  // namespace
}  // namespace velk::api
