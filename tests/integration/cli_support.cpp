#include "cli_support.hpp"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace velk::test {

FakeApi::FakeApi(Reply reply) : m_reply(std::move(reply)), m_server(new httplib::Server) {
    auto handle = [this](const httplib::Request& request, httplib::Response& response) {
        std::unique_lock lock(m_mutex);
        m_requests.push_back({request.method, request.path, request.body,
                              request.get_header_value("Content-Type"),
                              request.has_header("Authorization")});
        if (m_reply.never_answer) {
            m_release.wait(lock, [this] { return m_released; });
            return;
        }
        response.status = m_reply.status;
        response.set_content(m_reply.body, m_reply.content_type);
    };
    m_server->Get(".*", handle);
    m_server->Post(".*", handle);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("fake api: cannot bind a loopback port");
    }
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only reaches a server that is already running.
    while (!m_server->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FakeApi::~FakeApi() {
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_release.notify_all();
    m_server->stop();
    m_thread.join();
}

std::string FakeApi::endpoint() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<FakeApi::Request> FakeApi::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

ProcessResult run_velk(const std::vector<std::string>& args, const std::string& endpoint, Env env,
                       const std::string& stdin_text) {
    std::vector<std::string> argv{VELK_CLI_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    env["VELK_API_ENDPOINT"] = endpoint;
    return run_process(argv, env, stdin_text);
}

std::string ask_response_json(const std::string& summary, const std::string& command) {
    return R"({"answer_type":"command_suggestion","risk":"low","summary":")" + summary +
           R"(","commands":[{"command":")" + command +
           R"(","explanation":"Explicacion","requires_sudo":false,"requires_admin":false,"risk":"low"}],"warnings":[],"validation_steps":[],"rollback_steps":[]})";
}

}  // namespace velk::test
