#include "api/server.hpp"

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "api/address.hpp"
#include "api/extract.hpp"
#include "api/logging.hpp"
#include "api/routes.hpp"
#include "api/task_queue.hpp"
#include "core/text/utf8.hpp"
#include "platform/platform.hpp"

namespace velk::api {

namespace {

constexpr int k_startup_failure = 101;
constexpr int k_listen_backlog = 1024;
constexpr std::size_t k_keep_alive_requests = 100000;
constexpr std::size_t k_max_workers = 4096;
constexpr auto k_worker_idle_time = std::chrono::seconds(10);
constexpr auto k_accept_retry_pause = std::chrono::seconds(1);

// Exposes the listening socket, which the framework keeps to itself, so that its backlog can
// be raised after binding.
class ApiHttpServer : public httplib::Server {
public:
    std::intptr_t listening_socket() const { return static_cast<std::intptr_t>(svr_sock_.load()); }
};

// Hands every connection to the one pool of the process; the framework asks for a queue each
// time it starts listening and shuts it down when it stops, which must not stop the pool.
class SharedQueue : public httplib::TaskQueue {
public:
    explicit SharedQueue(GrowingTaskQueue& pool) : m_pool(pool) {}
    void enqueue(std::function<void()> task) override { m_pool.enqueue(std::move(task)); }
    void shutdown() override {}

private:
    GrowingTaskQueue& m_pool;
};

std::string os_error(int error_number) {
    if (error_number == 0) {
        return "the listening socket could not be set up";
    }
    return platform::error_text(error_number) + " (os error " + std::to_string(error_number) + ")";
}

// Accept failures that concern one incoming connection only.
bool is_connection_error(int error_number) {
    const std::error_condition condition =
        std::generic_category().default_error_condition(error_number);
    return condition == std::errc::connection_aborted ||
           condition == std::errc::connection_refused || condition == std::errc::connection_reset ||
           condition == std::errc::interrupted;
}

std::string setting(const EnvLookup& env, std::string_view name, std::string_view fallback) {
    auto value = env(name);
    if (value && core::is_valid_utf8(*value)) {
        return *value;
    }
    return std::string(fallback);
}

}  // namespace

void install_routes(httplib::Server& server, const ServerContext& context) {
    server.set_pre_routing_handler(&refuse_unrouted);
    // A client that waits for "100 Continue" learns of a refusal before it sends the body.
    server.set_expect_100_continue_handler(
        [](const httplib::Request& request, httplib::Response& response) {
            if (match_route(request.method, request.path) != RouteMatch::Found) {
                refuse_unrouted(request, response);
                return response.status;
            }
            if (request.method == "POST") {
                if (auto refusal = refusal_before_body(request, k_body_limit)) {
                    respond_refusal(response, *refusal);
                    return refusal->status;
                }
            }
            return 100;
        });
    server.Get("/health", &health_handler);
    server.Get("/v1/status",
               [context](const httplib::Request& request, httplib::Response& response) {
                   status_handler(context, request, response);
               });
    // The question routes and the provider test read their bodies themselves.
    using BodyHandler = void (*)(const ServerContext&, const httplib::Request&, httplib::Response&,
                                 const httplib::ContentReader&);
    const auto with_body = [&server, &context](const char* path, BodyHandler handler) {
        server.Post(path,
                    [context, handler](const httplib::Request& request, httplib::Response& response,
                                       const httplib::ContentReader& reader) {
                        handler(context, request, response, reader);
                    });
    };
    with_body("/v1/ask", &ask_endpoint);
    with_body("/v1/explain", &explain_endpoint);
    with_body("/v1/command", &command_endpoint);
    with_body("/v1/provider/test", &provider_test_handler);
}

int serve_api(const EnvLookup& env, std::ostream& err) {
    std::optional<GrowingTaskQueue> pool;
    try {
        pool.emplace(std::max(1u, std::thread::hardware_concurrency()), k_max_workers,
                     k_worker_idle_time);
    } catch (const std::system_error& error) {
        err << "Failed building the Runtime: " << error.what() << "\n";
        return k_startup_failure;
    }

    ServerContext context{env, install_logger(env)};
    const std::string host = setting(env, "VELK_API_HOST", "127.0.0.1");
    const std::string port = setting(env, "VELK_API_PORT", "8080");
    const auto address = parse_socket_address(host + ":" + port);
    if (!address) {
        err << "invalid address: " << address.error() << "\n";
        return k_startup_failure;
    }
    const std::string shown = format_socket_address(*address);
    context.logger->info("VELK API starting on {}", shown);

    ApiHttpServer server;
    server.new_task_queue = [&pool] { return new SharedQueue(*pool); };
    server.set_socket_options(
        [](socket_t socket) { platform::allow_address_reuse(static_cast<std::intptr_t>(socket)); });
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(k_keep_alive_requests);
    install_routes(server, context);

    const std::string bind_host = format_host(*address);
    const auto bind = [&]() -> Result<void, std::string> {
        errno = 0;
        if (!server.bind_to_port(bind_host, address->port)) {
            return Unexpected(os_error(errno));
        }
        if (auto raised = platform::set_listen_backlog(server.listening_socket(), k_listen_backlog);
            !raised) {
            return Unexpected(raised.error());
        }
        return {};
    };
    if (auto bound = bind(); !bound) {
        err << bound.error() << "\n";
        return k_startup_failure;
    }
    context.logger->info("VELK API listening on {}", shown);

    // The framework stops listening when an accept fails; serving resumes on a fresh socket.
    for (;;) {
        errno = 0;
        server.listen_after_bind();
        const int accept_error = errno;
        if (!is_connection_error(accept_error)) {
            context.logger->error("accept error: {}", os_error(accept_error));
            std::this_thread::sleep_for(k_accept_retry_pause);
        }
        for (auto bound = bind(); !bound; bound = bind()) {
            context.logger->error("accept error: {}", bound.error());
            std::this_thread::sleep_for(k_accept_retry_pause);
        }
    }
}

}  // namespace velk::api
