// velk-api against hostile providers: replies longer than anything the server keeps, error
// bodies that are long or echo the key, and a probe whose reply body never ends.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "api_requests.hpp"
#include "bounded_server.hpp"
#include "fake_providers.hpp"
#include "harness.hpp"
#include "support/raw_connection.hpp"

namespace velk::test {
namespace {

using namespace std::chrono_literals;

// A provider below HTTP: answers every request with `head`, then sends blocks of body until
// `body_bytes` are out or the client leaves; with no body it holds the connection silent.
class StreamingProvider {
public:
    StreamingProvider(std::string head, std::size_t body_bytes)
        : m_head(std::move(head)), m_body_bytes(body_bytes), m_thread([this] { serve(); }) {}

    ~StreamingProvider() {
        m_stopping = true;
        m_listener.stop();
        m_thread.join();
    }

    StreamingProvider(const StreamingProvider&) = delete;
    StreamingProvider& operator=(const StreamingProvider&) = delete;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(m_listener.port()); }
    std::size_t connections() const { return m_connections; }
    std::size_t bytes_sent() const { return m_sent; }

private:
    void serve() {
        const std::string block(k_mebibyte, 'x');
        while (auto connection = m_listener.accept()) {
            ++m_connections;
            connection->read(2s, "\r\n\r\n");
            if (!connection->send(m_head)) {
                continue;
            }
            while (!m_stopping && m_sent < m_body_bytes && connection->send(block)) {
                m_sent += block.size();
            }
            while (!m_stopping && m_body_bytes == 0 && !connection->closed()) {
                connection->read(50ms);
            }
        }
    }

    LoopbackListener m_listener;
    const std::string m_head;
    const std::size_t m_body_bytes;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::size_t> m_connections{0};
    std::atomic<std::size_t> m_sent{0};
    std::thread m_thread;
};

std::string custom_config(const std::string& endpoint, const std::string& key = "") {
    std::string text =
        "[provider]\nactive = \"custom\"\n[providers.custom]\nendpoint = \"" + endpoint + "\"\n";
    if (!key.empty()) {
        text += "api_key = \"" + key + "\"\n";
    }
    return text;
}

TEST(ApiProviderBounds, AReplyLongerThanTheLimitEndsThereAndIsNotFetchedAgain) {
    const std::size_t gibibyte = 1024 * k_mebibyte;
    for (const char* status : {"200 OK", "500 Internal Server Error"}) {
        StreamingProvider provider("HTTP/1.1 " + std::string(status) +
                                       "\r\nContent-Type: application/json\r\nContent-Length: " +
                                       std::to_string(gibibyte) + "\r\n\r\n",
                                   gibibyte);
        ApiServer api(api_options(custom_config(provider.base_url())), address_limit());
        ASSERT_TRUE(api_client(api).get("/health"));
        const auto idle = peak_resident_bytes(api.process().pid());
        ASSERT_TRUE(idle);

        const auto answer = ask_api(api, "/v1/ask", question_json("hola"));
        ASSERT_FALSE(answer.warnings.empty()) << status;
        EXPECT_EQ(answer.warnings[0],
                  "Provider error: invalid response: response body longer "
                  "than 16 MiB for url (" +
                      provider.base_url() + "/chat/completions)")
            << status;
        EXPECT_EQ(provider.connections(), 1u) << status;
        EXPECT_LT(provider.bytes_sent(), 64 * k_mebibyte) << status;
        const auto peak = peak_resident_bytes(api.process().pid());
        ASSERT_TRUE(peak);
        if (!k_sanitized) {
            EXPECT_LT(*peak - *idle, 48 * k_mebibyte) << status << ": idle " << *idle;
        }
    }
}

TEST(ApiProviderBounds, ErrorTextsAreCutAndNeverShowTheKey) {
    const std::string key = "sk-test-1234567890";
    const std::string masked = "sk-****7890";
    std::string accented;
    for (int i = 0; i < 30000; ++i) {
        accented += "\xC3\xA9";  // é
    }
    // The key stands at the start and again where the text is cut.
    const std::string body = "key: " + key + "  " + accented.substr(0, 2 * 2031) + key + accented;
    FakeProvider provider({{400, body, "text/plain; charset=utf-8"}});
    ApiServer api(api_options(custom_config(provider.base_url(), key), {{"VELK_LOG", "warn"}}));

    const auto answer = ask_api(api, "/v1/ask", question_json("hola"));
    ASSERT_FALSE(answer.warnings.empty());
    const std::string prefix = "Provider error: request failed: HTTP 400 Bad Request: ";
    ASSERT_EQ(answer.warnings[0].rfind(prefix, 0), 0u) << answer.warnings[0];
    const std::string text = answer.warnings[0].substr(prefix.size());
    // 4 KiB, cut before the é that would not fit whole: 4095 bytes.
    const std::string expected =
        "key: " + masked + "  " + accented.substr(0, 2 * 2031) + masked + accented.substr(0, 4);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.find(key), std::string::npos);

    ASSERT_TRUE(wait_for_output(api, "Custom provider error: "));
    const std::string log = api.process().out();
    EXPECT_EQ(log.find(key), std::string::npos);
    EXPECT_NE(log.find(masked), std::string::npos);
    EXPECT_LT(log.size(), std::size_t{16} * 1024);
}

TEST(ApiProviderBounds, TheProbeDecidesOnTheStatusLineAlone) {
    const struct {
        const char* name;
        std::size_t body_bytes;
    } cases[] = {
        {"a body that stalls", 0},
        {"a body of 300 MiB", 300 * k_mebibyte},
    };
    for (const auto& c : cases) {
        StreamingProvider provider(
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(400 * k_mebibyte) + "\r\n\r\n",
            c.body_bytes);
        ApiServer api(api_options(custom_config(provider.base_url())), address_limit());
        auto client = api_client(api);
        const auto started = std::chrono::steady_clock::now();
        const auto reply =
            client.post("/v1/provider/test", "{\"provider\":\"custom\"}", "application/json");
        ASSERT_TRUE(reply) << c.name;
        // The probe's deadline is 10 s: an answer before it was not waiting for the body.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 8s) << c.name;
        EXPECT_NE(reply->body.find("\"status\":\"reachable\""), std::string::npos)
            << c.name << ": " << reply->body;
        EXPECT_LT(provider.bytes_sent(), 64 * k_mebibyte) << c.name;
    }
}

}  // namespace
}  // namespace velk::test
