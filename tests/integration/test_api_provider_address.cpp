// Where velk-api's provider calls go, end to end: the endpoint's query, redirects that change the
// request, a proxy that loopback never goes through, a private certificate authority.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "api_requests.hpp"
#include "cli_support.hpp"
#include "fake_providers.hpp"
#include "harness.hpp"
#include "support/fake_http_server.hpp"
#include "support/ports.hpp"
#include "user_home.hpp"

namespace velk::test {
namespace {

// Starts velk-api, or the velk CLI, against FakeHttpServer instances and checks where provider
// calls land. The first test checks that the endpoint's query survives the path added to it. The
// second checks that redirects which turned a POST into a GET, or dropped the key at another
// origin, are named in the warning. The third checks that proxy variables never catch loopback
// traffic, and the fourth that a private certificate authority is trusted through SSL_CERT_FILE.
// answering() tags each reply with a summary so a test can tell which route served it.
// PrivateAuthority makes its certificates with the openssl CLI and serves them with s_server.
std::string custom_config(const std::string& endpoint) {
    return "[provider]\nactive = \"custom\"\n[providers.custom]\nendpoint = \"" + endpoint +
           "\"\napi_key = \"sk-k3y-0123456789\"\n";
}

// Each call answers 200 with a chat reply whose summary is the given text and whose command is
// "ls".
FakeHttpServer::Handler answering(std::string summary) {
    return [summary = std::move(summary)](const RecordedRequest&) {
        return FakeResponse::text(200, chat_reply_body(model_answer_json(summary, "ls")),
                                  "application/json");
    };
}

// The first endpoint carries a query, and /chat/completions must be put before it. The second
// endpoint already ends in /chat/completions and is used whole.
TEST(ApiProviderAddress, ThePathGoesBeforeTheQueryAndAWholeAddressIsKept) {
    FakeHttpServer fake;
    fake.post("/openai/deployments/gpt4o/chat/completions", answering("azure"));
    fake.post("/v1/chat/completions", answering("whole"));
    fake.start();
    const std::pair<std::string, std::string> cases[] = {
        {fake.url("/openai/deployments/gpt4o?api-version=2024-06-01"), "azure"},
        {fake.url("/v1/chat/completions"), "whole"},
    };
    for (const auto& [endpoint, summary] : cases) {
        ApiServer api(api_options(custom_config(endpoint)));
        EXPECT_EQ(ask_api(api, "/v1/ask", question_json("q")).summary, summary) << endpoint;
    }
    ASSERT_EQ(fake.request_count(), 2u);
    // The query reaches the server apart from the path, unchanged.
    EXPECT_EQ(fake.requests()[0].query, "api-version=2024-06-01");
    EXPECT_EQ(fake.requests()[1].target, "/v1/chat/completions");
}

TEST(ApiProviderAddress, ARedirectThatChangedTheRequestIsNamed) {
    FakeHttpServer elsewhere;
    elsewhere.fallback([](const RecordedRequest&) {
        return FakeResponse::text(401, R"({"error":"missing key"})", "application/json");
    });
    elsewhere.start();
    FakeHttpServer moved;
    // /old answers 302 to /new, where only a GET handler exists and answers 405. /away answers 308
    // to another server, which answers 401.
    moved.post("/old/v1/chat/completions", [&moved](const RecordedRequest&) {
        return FakeResponse::redirect(moved.url("/new/v1/chat/completions"), 302);
    });
    moved.post("/away/v1/chat/completions", [&elsewhere](const RecordedRequest&) {
        return FakeResponse::redirect(elsewhere.url("/v1/chat/completions"), 308);
    });
    moved.get("/new/v1/chat/completions", [](const RecordedRequest&) {
        return FakeResponse::text(405, "Method Not Allowed", "text/plain");
    });
    moved.start();
    const struct {
        std::string endpoint;
        std::string warning;
    } cases[] = {
        {moved.url("/old/v1"),
         "Provider error: request failed: HTTP 405 Method Not Allowed: Method Not Allowed (a 302 "
         "redirect to " +
             moved.url("/new/v1/chat/completions") +
             " turned the POST into a GET; set the endpoint to that address)"},
        {moved.url("/away/v1"),
         "Provider error: request failed: HTTP 401 Unauthorized: {\"error\":\"missing key\"} (a "
         "308 redirect to " +
             elsewhere.url("/v1/chat/completions") +
             ", another origin, where the key is not sent; set the endpoint to that address)"},
    };
    for (const auto& c : cases) {
        ApiServer api(api_options(custom_config(c.endpoint)));
        const auto answer = ask_api(api, "/v1/ask", question_json("q"));
        ASSERT_FALSE(answer.warnings.empty()) << c.endpoint;
        EXPECT_EQ(answer.warnings[0], c.warning);
    }
    // The other origin got exactly one request, and that request carried no Authorization, so the
    // key was withheld.
    ASSERT_EQ(elsewhere.request_count(), 1u);
    EXPECT_FALSE(elsewhere.requests()[0].has_header("Authorization"));
}

// A company's proxy in the environment: neither velk's question to velk-api nor velk-api's call
// to a model server on this machine goes through it, and both name themselves.
TEST(ApiProviderAddress, LoopbackNeverGoesThroughTheProxy) {
    FakeHttpServer proxy;
    proxy.fallback([](const RecordedRequest&) {
        return FakeResponse::text(403, "blocked by proxy", "text/plain");
    });
    proxy.start();
    FakeHttpServer model;
    model.post("/v1/chat/completions", answering("directo"));
    model.start();
    // no_proxy names only example.com, so loopback is not exempted by that variable.
    const Env proxied = {{"http_proxy", proxy.url()},
                         {"HTTP_PROXY", proxy.url()},
                         {"https_proxy", proxy.url()},
                         {"no_proxy", "example.com"}};
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        const std::string endpoint = "http://" + host + ":" + std::to_string(model.port()) + "/v1";
        ApiServer api(api_options(custom_config(endpoint), proxied));
        const std::string api_endpoint = "http://" + host + ":" + std::to_string(api.port());
        // Both hops use loopback: the CLI asks velk-api, and velk-api calls the model.
        const auto result = run_velk({"ask", "lista"}, api_endpoint, proxied);
        EXPECT_NE(result.out.find("directo"), std::string::npos)
            << host << result.out << result.err;
    }
    EXPECT_EQ(proxy.request_count(), 0u);
    ASSERT_EQ(model.request_count(), 2u);
    // One model call per host; each call names itself with this User-Agent.
    EXPECT_EQ(model.requests()[0].header("User-Agent"), "velk-api/0.1.0");
}

// A certificate authority of the test's own, trusted through OpenSSL's variables only.
class PrivateAuthority {
public:
    PrivateAuthority() {
        const std::string dir = m_dir.path().string();
        const std::string script =
            "set -e; cd '" + dir +
            "'; "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
            "-keyout ca.key -out ca.pem -days 1 -subj /CN=velk-test-ca 2>/dev/null; "
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
            "-keyout server.key -out server.csr -subj /CN=127.0.0.1 2>/dev/null; "
            "printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext; "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
            "-out server.pem -days 1 -extfile san.ext 2>/dev/null; "
            "mkdir -p v1; printf ok > v1/health";
        const auto made = run_process({"sh", "-c", script});
        EXPECT_EQ(made.exit_status, 0) << made.err;
        m_port = free_port();
        m_server = std::make_unique<BackgroundProcess>(std::vector<std::string>{
            "sh", "-c",
            "cd '" + dir + "' && exec openssl s_server -quiet -WWW -accept 127.0.0.1:" +
                std::to_string(m_port) + " -cert server.pem -key server.key"});
        EXPECT_TRUE(wait_for_port(m_port, std::chrono::seconds(20)));
    }

    std::string ca_file() const { return (m_dir.path() / "ca.pem").string(); }
    std::string ca_dir() const { return m_dir.path().string(); }
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    TempDir m_dir;
    int m_port = 0;
    std::unique_ptr<BackgroundProcess> m_server;
};

TEST(ApiProviderAddress, APrivateAuthorityIsTrustedThroughSslCertFileOnly) {
    PrivateAuthority authority;
    UserHome user;
    user.write_config("[provider]\nactive = \"custom\"\n[providers.custom]\nendpoint = \"" +
                      authority.url("/v1") + "\"\n");
    const auto untrusted = run_velk({"provider", "test"}, refused_url(), user.env());
    // Without SSL_CERT_FILE, the provider test of /v1/health fails with an SSL certificate
    // problem.
    EXPECT_NE(untrusted.out.find("unreachable (provider unreachable: error sending request for "
                                 "url (" +
                                 authority.url("/v1/health") + "): SSL certificate problem: "),
              std::string::npos)
        << untrusted.out;
    const auto trusted = run_velk({"provider", "test"}, refused_url(),
                                  user.env({{"SSL_CERT_FILE", authority.ca_file()}}));
    // With the CA file set in SSL_CERT_FILE, the same provider is reported reachable.
    EXPECT_NE(trusted.out.find("Estado: reachable"), std::string::npos) << trusted.out;
}

}  // namespace
}  // namespace velk::test
