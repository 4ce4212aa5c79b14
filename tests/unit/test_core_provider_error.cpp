/*
 * Checks ProviderError's kinds and every way it becomes text: to_string, fmt formatting and
 * provider_error_message writing through an output iterator each give the kind's prefix and then
 * the text exactly as given. The second test uses it as the error side of a Result, compares
 * errors by kind and text together, and applies fmt width and alignment to the whole message.
 */
#include "core/errors/provider_error.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace velk::core {
namespace {

struct MessageCase {
    ProviderError error;
    ProviderError::Kind kind;
    std::string message;
};

TEST(ProviderError, EachKindWritesItsPrefixAndTheTextUnchanged) {
    const std::vector<MessageCase> cases = {
        {ProviderError::not_configured("gemini api_key not set"),
         ProviderError::Kind::NotConfigured, "provider not configured: gemini api_key not set"},
        {ProviderError::unreachable(""), ProviderError::Kind::Unreachable,
         "provider unreachable: "},
        {ProviderError::unreachable("error sending request for url (http://127.0.0.1:9/v1)"),
         ProviderError::Kind::Unreachable,
         "provider unreachable: error sending request for url (http://127.0.0.1:9/v1)"},
        {ProviderError::request_failed("HTTP 500: {\"error\": \"boom\"}\n"),
         ProviderError::Kind::RequestFailed, "request failed: HTTP 500: {\"error\": \"boom\"}\n"},
        {ProviderError::invalid_response("line one\r\nline 'two'"),
         ProviderError::Kind::InvalidResponse, "invalid response: line one\r\nline 'two'"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(to_string(c.error), c.message);
        EXPECT_EQ(fmt::format("{}", c.error), c.message);
        // The prefilled text shows provider_error_message appends after what the buffer already
        // holds.
        std::string written = "> ";
        provider_error_message(c.error, std::back_inserter(written));
        EXPECT_EQ(written, "> " + c.message);
    }
}

TEST(ProviderError, TravelsAsTheFailureOfAResult) {
    const Result<std::string, ProviderError> failed =
        Unexpected(ProviderError::request_failed("HTTP 401"));
    ASSERT_FALSE(failed);
    const ProviderError copy = failed.error();
    EXPECT_EQ(copy, ProviderError::request_failed("HTTP 401"));
    // The same text under a different kind is unequal, so equality needs both to match.
    EXPECT_NE(copy, ProviderError::invalid_response("HTTP 401"));
    EXPECT_EQ(copy.text(), "HTTP 401");
    // The message is 24 characters, longer than width 20, so nothing is padded; below, the
    // 23-character message in width 26 gets three spaces on the right.
    EXPECT_EQ(fmt::format("[{:>20}]", copy), "[request failed: HTTP 401]");
    EXPECT_EQ(fmt::format("[{:<26}]", ProviderError::unreachable("x")),
              "[provider unreachable: x   ]");
}

}  // namespace
}  // namespace velk::core
