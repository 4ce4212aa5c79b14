#pragma once

// What the client's integration tests share: a stand-in for velk-api on a loopback port, for
// answers the real server never gives (a refusal, a body that is not an answer, a server that
// never answers), which records what the client sent; and running the real velk.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "harness.hpp"
#include "support/fake_http_server.hpp"

namespace velk::test {

class FakeApi {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string content_type = "application/json";
        bool never_answer = false;  // hold every request until the fake is destroyed
    };

    using Request = RecordedRequest;

    // Answers every method and path with `reply`.
    explicit FakeApi(Reply reply);

    std::string endpoint() const { return m_server.url(); }  // "http://127.0.0.1:PORT"
    std::vector<Request> requests() const { return m_server.requests(); }

    // Answers the requests from now on with `reply` (a server that is back, for one).
    void answer_with(const Reply& reply);

private:
    struct Current {
        std::mutex mutex;
        FakeResponse response;
    };

    std::shared_ptr<Current> m_current = std::make_shared<Current>();
    FakeHttpServer m_server;
};

// Runs the real velk with `args`, pointed at `endpoint` through VELK_API_ENDPOINT.
ProcessResult run_velk(const std::vector<std::string>& args, const std::string& endpoint,
                       Env env = {}, const std::string& stdin_text = {});

// The same with standard error on a pseudo-terminal (output post-processing off, so the bytes
// read are the bytes velk wrote) and standard output in a file: for what velk does only on a
// terminal.
ProcessResult run_velk_on_terminal(const std::vector<std::string>& args,
                                   const std::string& endpoint, Env env = {});

// `argv` run as nobody when the tests run as the superuser, whom file modes do not bind.
std::vector<std::string> as_nobody_when_root(std::vector<std::string> argv);

// True when `text` holds a byte that a terminal would act on (anything but tab, line feed and
// printable text), a right-to-left override or a C1 control.
bool holds_controls(const std::string& text);

// An AskResponse body with one suggested command.
std::string ask_response_json(const std::string& summary, const std::string& command);

}  // namespace velk::test
