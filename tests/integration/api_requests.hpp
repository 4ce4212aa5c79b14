#pragma once

// Small helpers for talking to a velk-api under test.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "core/wire/records.hpp"
#include "harness.hpp"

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

inline httplib::Client api_client(const ApiServer& api) {
    httplib::Client client("127.0.0.1", api.port());
    client.set_read_timeout(std::chrono::seconds(60));
    return client;
}

// POSTs `body` as JSON and returns the decoded answer (the test fails when it is none).
inline core::AskResponse ask_api(const ApiServer& api, const std::string& path,
                                 const std::string& body, const httplib::Headers& headers = {}) {
    auto client = api_client(api);
    auto reply = client.Post(path.c_str(), headers, body, "application/json");
    EXPECT_TRUE(reply) << "no reply from " << path;
    if (!reply) {
        return {};
    }
    EXPECT_EQ(reply->status, 200) << reply->body;
    auto answer = core::parse_ask_response(reply->body);
    EXPECT_TRUE(answer.has_value()) << reply->body;
    return answer ? *answer : core::AskResponse{};
}

inline std::string question_json(const std::string& message) {
    core::AskRequest request;
    request.message = message;
    return core::serialize_ask_request(request);
}

// Writes `bytes` as they stand on a fresh loopback connection, for requests that no client
// library would send, and returns everything read back until the server closes the connection
// or stays silent for `quiet`.
inline std::string raw_exchange(int port, std::string_view bytes,
                                std::chrono::milliseconds quiet = std::chrono::seconds(3)) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string received;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(bytes.size())) {
        for (;;) {
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(quiet.count())) <= 0) {
                break;
            }
            char buffer[4096];
            const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
            if (got <= 0) {
                break;
            }
            received.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return received;
}

// Waits until the server's standard output holds `text`.
inline bool wait_for_output(ApiServer& api, const std::string& text,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (api.process().out().find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace velk::test
