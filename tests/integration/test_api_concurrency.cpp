// Slow providers and silent clients must not keep velk-api from answering others.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "api_requests.hpp"
#include "fake_providers.hpp"
#include "harness.hpp"

namespace velk::test {
namespace {

using namespace std::chrono_literals;

TEST(ApiConcurrency, HealthAnswersWhileQuestionsWaitAndClientsIdle) {
    FakeProvider slow(
        {{200, chat_reply_body(model_answer_json("late", "true")), "application/json", 3s}});
    ApiServer api(api_options("[provider]\nactive = \"custom\"\n[providers.custom]\nendpoint = \"" +
                              slow.base_url() + "\"\n"));
    std::vector<std::future<core::AskResponse>> questions;
    for (int i = 0; i < 24; ++i) {
        questions.push_back(std::async(
            std::launch::async, [&api] { return ask_api(api, "/v1/ask", question_json("q")); }));
    }
    // Open connections that never send a byte.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 24; ++i) {
        idle.push_back(std::make_unique<RawConnection>(api.port()));
        ASSERT_TRUE(idle.back()->connected());
    }
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (slow.request_count() < 24 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(slow.request_count(), 24u);

    TestHttpClient client("127.0.0.1", api.port(), 1s);
    for (int i = 0; i < 5; ++i) {
        const auto started = std::chrono::steady_clock::now();
        auto health = client.get("/health");
        ASSERT_TRUE(health) << health.error();
        EXPECT_EQ(health->status, 200);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    }
    for (auto& question : questions) {
        EXPECT_EQ(question.get().summary, "late");
    }
}

}  // namespace
}  // namespace velk::test
