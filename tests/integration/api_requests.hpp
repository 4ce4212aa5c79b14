#pragma once

// Small helpers for talking to a velk-api under test.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/wire/records.hpp"
#include "harness.hpp"
#include "support/eventually.hpp"
#include "support/http_client.hpp"
#include "support/raw_exchange.hpp"

namespace velk::test {

// Options for an ApiServer: its configuration file, extra variables, its credentials file.
inline ApiServer::Options api_options(std::optional<std::string> config_toml, Env env = {},
                                      std::optional<std::string> credentials_toml = std::nullopt) {
    ApiServer::Options options;
    options.config_toml = std::move(config_toml);
    options.credentials_toml = std::move(credentials_toml);
    options.env = std::move(env);
    return options;
}

inline TestHttpClient api_client(const ApiServer& api) {
    return TestHttpClient("127.0.0.1", api.port());
}

// POSTs `body` as JSON and returns the decoded answer (the test fails when it is none).
inline core::AskResponse ask_api(const ApiServer& api, const std::string& path,
                                 const std::string& body, const HeaderList& headers = {}) {
    auto client = api_client(api);
    auto reply = client.post(path, body, "application/json", headers);
    EXPECT_TRUE(reply) << "no reply from " << path << ": " << (reply ? "" : reply.error());
    if (!reply) {
        return {};
    }
    EXPECT_EQ(reply->status, 200) << reply->body;
    auto answer = core::parse_ask_response(reply->body);
    EXPECT_TRUE(answer.has_value()) << reply->body;
    return answer ? *answer : core::AskResponse{};
}

// The status codes of the answers in `bytes`, in order.
inline std::vector<int> statuses(const std::string& bytes) {
    std::vector<int> found;
    for (std::size_t at = bytes.find("HTTP/1.1 "); at != std::string::npos;
         at = bytes.find("HTTP/1.1 ", at + 1)) {
        found.push_back(std::stoi(bytes.substr(at + 9, 3)));
    }
    return found;
}

inline std::string question_json(const std::string& message) {
    core::AskRequest request;
    request.message = message;
    return core::serialize_ask_request(request);
}

// Waits until the server's standard output holds `text`.
inline bool wait_for_output(ApiServer& api, const std::string& text) {
    return eventually([&] { return api.process().out().find(text) != std::string::npos; });
}

}  // namespace velk::test
