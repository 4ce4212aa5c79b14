#include "core/http/address_masking.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velk::core {
namespace {

struct MaskCase {
    const char* input;
    const char* expected;
};

TEST(MaskUrl, LeavesOutPasswordQueryAndFragment) {
    const MaskCase cases[] = {
        {"https://h.example/v1beta/models/m:generateContent?key=SECRET",
         "https://h.example/v1beta/models/m:generateContent"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
        {"http://u:pw@h.example:80/a#frag", "http://u@h.example/a"},
        // A user part alone is a token.
        {"http://u@h.example/a", "http://****@h.example/a"},
        {"https://sk-live-0123456789@gw.example/v1?x=1", "https://****@gw.example/v1"},
        {"http://@h.example/a", "http://@h.example/a"},
        {"http://h/models/gemini pro:generateContent",
         "http://h/models/gemini%20pro:generateContent"},
        {"not a url?key=SECRET", "not a url"},
        {"http://h:99999/a?k=SECRET", "http://h:99999/a"},
        // A password may hold any of "/", "?", "#" and "@": whichever way a parser reads the
        // address, nothing before its last "@" is shown.
        {"http://alice:s3cr/et@127.0.0.1:1/v1", "http://@127.0.0.1:1/v1"},
        {"http://bob:pa#ss@127.0.0.1:1/v1", "http://@127.0.0.1:1/v1"},
        {"http://carol:pa?ss@127.0.0.1:1/v1?token=abc", "http://@127.0.0.1:1/v1"},
        {"http://dave:p@ss@127.0.0.1:1/v1", "http://@127.0.0.1:1/v1"},
        {"http://erin:1234?x@h/v1", "http://@h/v1"},
        {"http://u:pw@h:99999/a:b@c?k=SECRET", "http://@c/"},
        {"ftp//u:pw@h/x", "@h/x"},
        // Past a "/" an "@" could end a password, so the host before it goes too.
        {"http://h/v1?mail=a@b", "http://@b/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mask_url(c.input), c.expected) << c.input;
    }
}

TEST(MaskEndpoint, ShowsPlainEndpointsAsWritten) {
    const MaskCase cases[] = {
        {"http://127.0.0.1:11434/", "http://127.0.0.1:11434/"},
        {" http://h:1/v1 ", " http://h:1/v1 "},
        {"http://ana:hunter2@127.0.0.1:9/v1?key=k3y", "http://ana@127.0.0.1:9/v1"},
        {"http://alice:s3cr/et@127.0.0.1:1/v1", "http://@127.0.0.1:1/v1"},
        {"http://h/v1#tok", "http://h/v1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mask_endpoint(c.input), c.expected) << c.input;
    }
}

}  // namespace
}  // namespace velk::core
