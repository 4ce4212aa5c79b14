// velk-api with few descriptors: connections past its cap make room by closing the one that
// has waited longest on its client, so a fresh question is answered and accept never fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api_requests.hpp"
#include "fake_providers.hpp"
#include "harness.hpp"
#include "support/raw_connection.hpp"

namespace velk::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* k_builtin_config = "[provider]\nactive = \"velk-cloud\"\n";
// velk-api holds a few descriptors for each network thread, one thread per core; the
// connections alone pass the limit.
std::size_t descriptor_limit() {
    return 96 + 4 * std::max(1U, std::thread::hardware_concurrency());
}

TEST(ApiDescriptors, ConnectionsPastTheCapCloseTheLongestIdle) {
    const std::size_t limit = descriptor_limit();
    ApiServer api(api_options(k_builtin_config),
                  {"prlimit", "--nofile=" + std::to_string(limit), "--"});
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (std::size_t i = 0; i < limit + 32; ++i) {
        idle.push_back(std::make_unique<RawConnection>(api.port()));
        ASSERT_TRUE(idle.back()->connected()) << i;
        // Each half-sent head waits on its client, from oldest to newest.
        ASSERT_TRUE(idle.back()->send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    }
    const auto ask = [&] {
        return ask_api(api, "/v1/ask", question_json("ver disco")).answer_type;
    };
    EXPECT_EQ(ask(), "command_suggestion");
    EXPECT_TRUE(
        statuses(raw_exchange(
            api.port(), "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")) ==
        std::vector<int>{200});

    idle.front()->read(2s);
    EXPECT_TRUE(idle.front()->closed()) << "the longest idle connection made room";
    for (std::size_t i = idle.size() - 10; i < idle.size(); ++i) {
        idle[i]->read(50ms);
        EXPECT_FALSE(idle[i]->closed()) << "connection " << i << " is among the newest";
    }
    // Once the head is complete the newest are served as usual.
    ASSERT_TRUE(idle.back()->send("Connection: close\r\n\r\n"));
    EXPECT_EQ(statuses(idle.back()->read(5s)), std::vector<int>{200});
    EXPECT_EQ(api.process().err().find("accept error"), std::string::npos) << api.process().err();
    EXPECT_EQ(api.process().out().find("accept error"), std::string::npos) << api.process().out();
}

// Each question that waits on a provider holds descriptors of its own: with many at once and
// few descriptors, every question is answered by the provider or refused with 503, never with
// an answer that running out made wrong (the built-in configuration, an unreachable provider).
TEST(ApiDescriptors, QuestionsInFlightAreAnsweredOrRefusedNeverWronglyAnswered) {
    FakeProvider provider(
        {{200, chat_reply_body(model_answer_json("Disco", "df -h")), "application/json", 100ms}});
    ApiServer api(api_options("[provider]\nactive = \"custom\"\n\n[providers.custom]\n"
                              "endpoint = \"" +
                              provider.base_url() + "\"\n"),
                  {"prlimit", "--nofile=256", "--"});
    constexpr int k_questions = 150;
    std::vector<std::string> outcomes(k_questions);
    std::vector<std::thread> askers;
    for (int i = 0; i < k_questions; ++i) {
        askers.emplace_back([&, i] {
            auto reply =
                api_client(api).post("/v1/ask", question_json("ver disco"), "application/json", {});
            if (!reply) {
                outcomes[i] = "no answer: " + reply.error();
            } else if (reply->status == 503) {
                outcomes[i] = "503";
            } else {
                const auto answer = core::parse_ask_response(reply->body);
                outcomes[i] = answer ? answer->summary : reply->body;
            }
        });
    }
    for (auto& asker : askers) {
        asker.join();
    }
    for (const std::string& outcome : outcomes) {
        EXPECT_TRUE(outcome == "Disco" || outcome == "503") << outcome;
    }
}

}  // namespace
}  // namespace velk::test
