// Slow providers and silent clients must not keep velk-api from answering others.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "api_requests.hpp"
#include "fake_providers.hpp"
#include "harness.hpp"
#include "support/eventually.hpp"
#include "support/fake_http_server.hpp"

namespace velk::test {
namespace {

using namespace std::chrono_literals;

TEST(ApiConcurrency, HealthAnswersWhileQuestionsWaitAndClientsIdle) {
    // The provider holds every answer until the health checks are done (or, should the test
    // fail first, for a minute), so the questions are still waiting, however slow the machine.
    std::promise<void> let_go;
    const std::shared_future<void> released = let_go.get_future().share();
    FakeHttpServer slow;
    slow.post(".*", [released](const RecordedRequest&) {
        released.wait_for(k_patience);
        return FakeResponse::text(200, chat_reply_body(model_answer_json("late", "true")),
                                  "application/json");
    });
    slow.start();
    ApiServer api(api_options("[provider]\nactive = \"custom\"\n[providers.custom]\nendpoint = \"" +
                              slow.url() + "\"\n"));
    std::vector<std::future<core::AskResponse>> questions;
    for (int i = 0; i < 24; ++i) {
        questions.push_back(std::async(
            std::launch::async, [&api] { return ask_api(api, "/v1/ask", question_json("q")); }));
    }
    // Open connections that never send a byte.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 24; ++i) {
        idle.push_back(std::make_unique<RawConnection>(api.port()));
        EXPECT_TRUE(idle.back()->connected());
    }
    EXPECT_TRUE(eventually([&] { return slow.request_count() == 24; })) << slow.request_count();

    TestHttpClient client("127.0.0.1", api.port());
    for (int i = 0; i < 5; ++i) {
        auto health = client.get("/health");
        EXPECT_TRUE(health) << health.error();
        EXPECT_EQ(health ? health->status : 0, 200);
    }
    for (auto& question : questions) {
        EXPECT_EQ(question.wait_for(0s), std::future_status::timeout);
    }
    let_go.set_value();
    for (auto& question : questions) {
        EXPECT_EQ(question.get().summary, "late");
    }
}

}  // namespace
}  // namespace velk::test
