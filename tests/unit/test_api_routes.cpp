#include "api/routes.hpp"

#include <gtest/gtest.h>

namespace velk::api {
namespace {

TEST(ApiRoutes, TellsUnknownPathsFromWrongMethods) {
    EXPECT_EQ(match_route("GET", "/health"), RouteMatch::Found);
    EXPECT_EQ(match_route("HEAD", "/v1/status"), RouteMatch::Found);
    EXPECT_EQ(match_route("POST", "/v1/provider/test"), RouteMatch::Found);
    EXPECT_EQ(match_route("POST", "/health"), RouteMatch::WrongMethod);
    EXPECT_EQ(match_route("GET", "/v1/ask"), RouteMatch::WrongMethod);
    EXPECT_EQ(match_route("HEAD", "/v1/ask"), RouteMatch::WrongMethod);
    EXPECT_EQ(match_route("GET", "/v2/status"), RouteMatch::UnknownPath);
    EXPECT_EQ(match_route("GET", "/health/"), RouteMatch::UnknownPath);
    EXPECT_EQ(allowed_methods("/health"), "GET, HEAD");
    EXPECT_EQ(allowed_methods("/v1/ask"), "POST");
}

}  // namespace
}  // namespace velk::api
