#pragma once

// What the client's integration tests share: a stand-in for velk-api on a loopback port, for
// answers the real server never gives (a refusal, a body that is not an answer, a server that
// never answers), which records what the client sent; and running the real velk.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"

namespace httplib {
class Server;
}

namespace velk::test {

class FakeApi {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string content_type = "application/json";
        bool never_answer = false;  // hold every request until the fake is destroyed
    };

    struct Request {
        std::string method;
        std::string path;
        std::string body;
        std::string content_type;
        bool has_authorization = false;
    };

    explicit FakeApi(Reply reply);
    ~FakeApi();
    FakeApi(const FakeApi&) = delete;
    FakeApi& operator=(const FakeApi&) = delete;

    std::string endpoint() const;  // "http://127.0.0.1:PORT"
    std::vector<Request> requests() const;

private:
    Reply m_reply;
    std::unique_ptr<httplib::Server> m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_release;
    bool m_released = false;
    std::vector<Request> m_requests;
};

// Runs the real velk with `args`, pointed at `endpoint` through VELK_API_ENDPOINT.
ProcessResult run_velk(const std::vector<std::string>& args, const std::string& endpoint,
                       Env env = {}, const std::string& stdin_text = {});

// The same with standard error on a pseudo-terminal (output post-processing off, so the bytes
// read are the bytes velk wrote) and standard output in a file: for what velk does only on a
// terminal.
ProcessResult run_velk_on_terminal(const std::vector<std::string>& args,
                                   const std::string& endpoint, Env env = {});

// An AskResponse body with one suggested command.
std::string ask_response_json(const std::string& summary, const std::string& command);

}  // namespace velk::test
