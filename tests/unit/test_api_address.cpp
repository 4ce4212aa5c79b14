#include "api/address.hpp"

#include <gtest/gtest.h>

namespace velk::api {
namespace {

TEST(ApiAddress, ParsesAndShowsStandardForms) {
    const struct {
        const char* text;
        const char* shown;
        const char* host;
    } cases[] = {
        {"127.0.0.1:8080", "127.0.0.1:8080", "127.0.0.1"},
        {"0.0.0.0:0", "0.0.0.0:0", "0.0.0.0"},
        {"10.1.2.3:00080", "10.1.2.3:80", "10.1.2.3"},
        {"[::1]:8080", "[::1]:8080", "::1"},
        {"[::]:1", "[::]:1", "::"},
        {"[0:0:0:0:0:0:0:1]:65535", "[::1]:65535", "::1"},
        {"[2001:DB8:0:0:1:0:0:1]:80", "[2001:db8::1:0:0:1]:80", "2001:db8::1:0:0:1"},
        {"[1:0:2:3:4:5:6:7]:80", "[1:0:2:3:4:5:6:7]:80", "1:0:2:3:4:5:6:7"},
        {"[::ffff:192.168.0.1]:80", "[::ffff:192.168.0.1]:80", "::ffff:192.168.0.1"},
        {"[fe80::1%2]:80", "[fe80::1%2]:80", "fe80::1%2"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_socket_address(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(format_socket_address(*parsed), c.shown) << c.text;
        EXPECT_EQ(format_host(*parsed), c.host) << c.text;
    }
}

TEST(ApiAddress, RefusesNamesBareIpv6AndMalformedText) {
    for (const char* text :
         {":8080",         "localhost:8080", "::1:8080",        "[::1]",
          "127.0.0.1",     "127.0.0.1:",     "127.0.0.1:65536", "127.0.0.1:-1",
          "127.0.0.1:+80", "127.0.0.1:80 ",  " 127.0.0.1:80",   "256.0.0.1:80",
          "01.2.3.4:80",   "1.2.3:80",       "[1::2::3]:80",    "[1:2:3:4:5:6:7:8:9]:80",
          "[12345::]:80",  "[::1]:80x",      "[1.2.3.4]:80",    "[::1%]:80"}) {
        const auto parsed = parse_socket_address(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_EQ(parsed.error(), "invalid socket address syntax");
    }
}

}  // namespace
}  // namespace velk::api
