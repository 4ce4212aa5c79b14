#include "api/connection.hpp"

#include <utility>  // before Asio: g++ 12 in C++20 mode needs it first

#include <algorithm>
#include <array>
#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <exception>
#include <memory>
#include <optional>

#include <spdlog/logger.h>

#include "api/extract.hpp"
#include "api/request_parser.hpp"
#include "api/routes.hpp"

namespace velk::api {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Timer =
    asio::basic_waitable_timer<Clock, asio::wait_traits<Clock>, asio::io_context::executor_type>;

// What a client reading the first bytes of a body learns before it sends them.
constexpr std::string_view k_continue = "HTTP/1.1 100 Continue\r\n\r\n";
// The answer to a question that found no place among the calls the server can carry.
constexpr std::string_view k_no_call_room =
    "the server is answering as many questions as it can carry; try again later";
// What a connection waiting for its next request holds for the first bytes of it.
constexpr std::size_t k_idle_read = 512;
// The most one read of a body takes in at once.
constexpr std::size_t k_read_size = std::size_t{64} * 1024;
// What one read of bytes to be dropped takes in at once.
constexpr std::size_t k_drain_read = std::size_t{16} * 1024;

bool expects_continue(const HttpRequest& request, int version) {
    const auto expect = request.header("Expect");
    return version >= 11 && expect && equals_ignoring_case(*expect, "100-continue");
}

// The bytes of an answer: status line, headers, and the body unless it answers HEAD.
std::string serialize_answer(const HttpResponse& answer, bool closing, int request_version,
                             bool head_only) {
    const auto status = static_cast<unsigned>(answer.status);
    const beast::string_view reason = http::obsolete_reason(static_cast<http::status>(status));
    std::string bytes;
    bytes.reserve(128 + answer.body.size());
    bytes.append("HTTP/1.1 ").append(std::to_string(status)).append(" ");
    bytes.append(reason.data(), reason.size()).append("\r\n");
    if (!answer.content_type.empty()) {
        bytes.append("Content-Type: ").append(answer.content_type).append("\r\n");
    }
    for (const auto& [name, value] : answer.headers) {
        bytes.append(name).append(": ").append(value).append("\r\n");
    }
    bytes.append("Content-Length: ").append(std::to_string(answer.body.size())).append("\r\n");
    if (closing) {
        bytes.append("Connection: close\r\n");
    } else if (request_version < 11) {
        bytes.append("Connection: keep-alive\r\n");
    }
    bytes.append("\r\n");
    if (!head_only) {
        bytes.append(answer.body);
    }
    return bytes;
}

// The bytes a network thread reads only to drop them; the read that fills it is over before
// anything else runs on the thread.
std::array<char, k_drain_read>& drain_scratch() {
    thread_local std::array<char, k_drain_read> scratch;
    return scratch;
}

class Connection final : public std::enable_shared_from_this<Connection>,
                         public IdleConnections::Member {
public:
    Connection(ConnectionSocket socket, const ConnectionServices& services, IdleConnections& idle,
               ConnectionCount::Slot slot)
        : m_socket(std::move(socket)),
          m_timer(m_socket.get_executor()),
          m_services(services),
          m_idle(idle),
          m_slot(std::move(slot)),
          // Room for a whole head and one read beyond it: a line of the framing that does not
          // fit ends the request instead of growing the buffer.
          m_buffer(services.limits.head_bytes + k_read_size) {}

    ~Connection() { m_idle.remove(*this); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void start() {
        // Bodies and dropped bytes are read only once the socket holds some, without waiting.
        beast::error_code ignored;
        m_socket.non_blocking(true, ignored);
        read_head();
    }

    void close_for_room() override { close(); }

private:
    const ConnectionLimits& limits() const { return m_services.limits; }

    // One timer per connection, moved only when a deadline comes nearer than the one it waits
    // for: setting a deadline on every request costs a clock reading, not a timer operation.
    void set_deadline(std::chrono::milliseconds time) {
        m_deadline = Clock::now() + time;
        if (!m_timer_armed || m_deadline < m_timer_expiry) {
            arm_timer();
        }
    }

    void clear_deadline() { m_deadline = Clock::time_point::max(); }

    void arm_timer() {
        m_timer_armed = true;
        m_timer_expiry = m_deadline;
        m_timer.expires_at(m_deadline);
        m_timer.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec != asio::error::operation_aborted) {
                self->on_timer();
            }
        });
    }

    void on_timer() {
        m_timer_armed = false;
        if (m_closed || m_deadline == Clock::time_point::max()) {
            return;
        }
        if (Clock::now() >= m_deadline) {
            close();
            return;
        }
        arm_timer();
    }

    void read_head() {
        m_idle.touch(*this);
        m_parser.emplace(limits().head_bytes, limits().header_count, m_services.bodies);
        set_deadline(limits().head_time);
        http::async_read_header(
            m_socket, m_buffer, *m_parser,
            [self = shared_from_this()](beast::error_code ec, std::size_t head_size) {
                self->guarded([&] { self->on_head(ec, head_size); });
            });
    }

    // A kept-alive connection waits for the first byte of its next request with the idle
    // time, then gives the head its own time.
    void await_next_request() {
        m_parser.reset();
        if (m_buffer.size() > 0) {
            read_head();
            return;
        }
        m_buffer.shrink_to_fit();
        m_idle.touch(*this);
        set_deadline(limits().idle_time);
        m_socket.async_read_some(m_buffer.prepare(k_idle_read),
                                 [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                     self->m_buffer.commit(n);
                                     if (ec) {
                                         self->close();
                                         return;
                                     }
                                     self->guarded([&] { self->read_head(); });
                                 });
    }

    void on_head(beast::error_code ec, std::size_t head_size) {
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
            answer_and_close(431);
            return;
        }
        if (ec) {
            // A client that leaves or stalls gets nothing; a head that breaks the rules of
            // HTTP (a line without a colon, two lengths, a length beside chunks) gets 400.
            if (ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
                ec != http::error::end_of_stream && ec != http::error::partial_message) {
                answer_and_close(400);
            } else {
                close();
            }
            return;
        }
        m_parser->head_took(head_size);
        const HttpRequest& request = m_parser->request();
        m_keep_alive = m_parser->keep_alive();
        m_head_only = request.method == "HEAD";
        // Without its Host an HTTP/1.1 request names no server, and with two it names either.
        if (m_parser->version() >= 11 && request.header_count("Host") != 1) {
            write(HttpResponse{400, {}, {}, {}});
            return;
        }
        if (auto refused = m_services.origin_guard.refusal(request)) {
            write(*refused);
            return;
        }
        const RouteLookup lookup = find_route(request.method, request.path);
        if (lookup.match != RouteMatch::Found) {
            write(unrouted_answer(lookup.match, request.path));
            return;
        }
        m_route = lookup.route;
        if (!m_route->takes_body) {
            run_handler();
            return;
        }
        if (auto refusal = refusal_before_body(request)) {
            write(refusal_answer(*refusal));
            return;
        }
        if (m_parser->is_done()) {
            run_handler();
            return;
        }
        if (expects_continue(request, m_parser->version()) && m_buffer.size() == 0) {
            set_deadline(limits().write_time);
            asio::async_write(m_socket, asio::buffer(k_continue.data(), k_continue.size()),
                              [self = shared_from_this()](beast::error_code error, std::size_t) {
                                  if (error) {
                                      self->close();
                                      return;
                                  }
                                  self->guarded([&] { self->read_body(); });
                              });
            return;
        }
        read_body();
    }

    void read_body() {
        m_parser->body_limit(static_cast<std::uint64_t>(k_body_limit));
        set_deadline(limits().body_time);
        m_scanned = 0;
        parse_body();
    }

    // The body is fed to the parser by hand, so that a chunk line is looked at while it is
    // still incomplete. It is read only when the socket holds bytes: a connection whose client
    // has stalled holds no room for bytes that may never come.
    void parse_body() {
        for (;;) {
            if (!parse_buffered()) {
                return;
            }
            if (m_buffer.size() >= m_buffer.max_size()) {
                on_body(http::error::header_limit);
                return;
            }
            const std::size_t room =
                std::min<std::size_t>(k_read_size, m_buffer.max_size() - m_buffer.size());
            beast::error_code ec;
            m_buffer.commit(m_socket.read_some(m_buffer.prepare(room), ec));
            if (ec == asio::error::would_block || ec == asio::error::try_again) {
                break;
            }
            if (ec) {
                close();
                return;
            }
            m_idle.touch(*this);
        }
        if (m_buffer.size() == 0) {
            m_buffer.shrink_to_fit();
        }
        m_socket.async_wait(tcp::socket::wait_read,
                            [self = shared_from_this()](beast::error_code ec) {
                                if (ec) {
                                    self->close();
                                    return;
                                }
                                self->guarded([&] { self->parse_body(); });
                            });
    }

    // Feeds the parser what has arrived; false once the body is complete or refused.
    bool parse_buffered() {
        while (m_buffer.size() > 0) {
            beast::error_code ec;
            const std::size_t used = m_parser->put(m_buffer.data(), ec);
            m_buffer.consume(used);
            if (used > 0) {
                m_scanned = 0;
            }
            if (ec == http::error::need_more) {
                break;
            }
            if (ec || m_parser->is_done()) {
                on_body(ec);
                return false;
            }
        }
        if (m_parser->awaits_chunk_line()) {
            const auto* bytes = static_cast<const char*>(m_buffer.data().data());
            const std::string_view pending(bytes, m_buffer.size());
            if (has_bare_line_feed(pending, m_scanned)) {
                on_body(http::error::bad_chunk);
                return false;
            }
            m_scanned = pending.size();
        }
        return true;
    }

    void on_body(beast::error_code ec) {
        if (m_parser->over_budget()) {
            write(refusal_answer(body_over_budget()));
            return;
        }
        if (ec == http::error::header_limit) {
            answer_and_close(431);
            return;
        }
        if (ec == http::error::body_limit) {
            write(refusal_answer(body_too_long()));
            return;
        }
        if (ec) {
            write(refusal_answer(body_unreadable()));
            return;
        }
        run_handler();
    }

    // An unforeseen failure while reading (memory running out) ends this connection only.
    template <typename Step>
    void guarded(const Step& step) {
        try {
            step();
        } catch (const std::exception& error) {
            m_services.context.logger->error("connection ended: {}", error.what());
            close();
        }
    }

    void run_handler() {
        clear_deadline();
        m_idle.remove(*this);
        HandlerResult result = run_guarded([this]() -> HandlerResult {
            return m_route->handler(m_services.context, m_parser->request());
        });
        // What the handler needs of the body it has taken; the budget gets its room back.
        m_parser->release_body();
        if (auto* answer = std::get_if<HttpResponse>(&result)) {
            write(*answer);
            return;
        }
        // The request stays with the connection until its answer is written.
        auto work = std::get<BlockingWork>(std::move(result));
        auto queued = m_services.pool.enqueue([self = shared_from_this(),
                                               run = work.run]() mutable {
            HttpResponse answer = self->run_in_room(run);
            auto executor = self->m_socket.get_executor();
            asio::post(executor, [self = std::move(self), answer = std::move(answer)]() mutable {
                self->guarded([&] { self->write(answer); });
            });
        });
        if (!queued) {
            m_services.context.logger->error("{}", unserved_text(queued.error()));
            write(run_guarded([&] { return work.refused(queued.error()); }));
        }
    }

    // Blocking work runs once it has a place among the calls the server's descriptors carry;
    // without one in time, it is refused with 503 before it opens anything.
    HttpResponse run_in_room(const std::function<HttpResponse()>& run) const {
        CallRoom* room = m_services.calls;
        if (room == nullptr) {
            return run_guarded(run);
        }
        const auto place = room->take(limits().call_wait);
        if (!place) {
            return text_answer(503, std::string(k_no_call_room));
        }
        return run_guarded(run);
    }

    // A handler that fails in an unforeseen way (out of memory) costs its request only.
    template <typename Work>
    static auto run_guarded(const Work& work) -> decltype(work()) {
        try {
            return work();
        } catch (const std::exception& error) {
            return text_answer(500, error.what());
        }
    }

    void answer_and_close(int status) {
        m_keep_alive = false;
        HttpResponse answer;
        answer.status = status;
        write(answer);
    }

    void write(const HttpResponse& answer) {
        // An answer given before the body was read ends the connection: the bytes left unread
        // must never be taken for the next request.
        const bool closing = !m_keep_alive || (m_parser && !m_parser->is_done());
        const int version = m_parser ? m_parser->version() : 11;
        // HEAD learns the length of the answer GET would have had, and nothing more.
        m_out = serialize_answer(answer, closing, version, m_head_only);
        m_head_only = false;
        m_idle.touch(*this);
        set_deadline(limits().write_time);
        asio::async_write(m_socket, asio::buffer(m_out),
                          [self = shared_from_this(), closing](beast::error_code ec, std::size_t) {
                              self->m_out.clear();
                              if (ec) {
                                  self->close();
                              } else if (closing) {
                                  self->drain_and_close();
                              } else {
                                  self->guarded([&] { self->await_next_request(); });
                              }
                          });
    }

    // Closing with unread bytes in the socket would reset the connection and could take the
    // answer with it: stop sending, then read and drop what comes until the client closes.
    void drain_and_close() {
        m_parser.reset();
        m_buffer.clear();
        m_buffer.shrink_to_fit();
        m_out.shrink_to_fit();
        beast::error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_send, ignored);
        set_deadline(limits().drain_time);
        drain();
    }

    // Like a body, dropped bytes are read only once they are there, into the thread's scratch.
    void drain() {
        for (;;) {
            if (m_drained >= limits().drain_bytes) {
                close();
                return;
            }
            beast::error_code ec;
            m_drained += m_socket.read_some(asio::buffer(drain_scratch()), ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) {
                break;
            }
            if (ec) {
                close();
                return;
            }
        }
        m_socket.async_wait(tcp::socket::wait_read,
                            [self = shared_from_this()](beast::error_code ec) {
                                if (ec) {
                                    self->close();
                                    return;
                                }
                                self->drain();
                            });
    }

    // Ends every pending operation; the last handler to finish frees the connection.
    void close() {
        m_closed = true;
        m_idle.remove(*this);
        beast::error_code ignored;
        m_socket.close(ignored);
        // Its descriptor is free from now on.
        m_slot.release();
        m_timer.cancel();
    }

    ConnectionSocket m_socket;
    Timer m_timer;
    const ConnectionServices& m_services;
    IdleConnections& m_idle;
    ConnectionCount::Slot m_slot;
    Clock::time_point m_deadline = Clock::time_point::max();
    Clock::time_point m_timer_expiry;
    bool m_timer_armed = false;
    bool m_closed = false;
    beast::flat_buffer m_buffer;
    std::optional<RequestParser> m_parser;
    std::size_t m_scanned = 0;
    const Route* m_route = nullptr;
    std::string m_out;
    bool m_keep_alive = true;
    bool m_head_only = false;
    std::size_t m_drained = 0;
};

}  // namespace

void serve_connection(ConnectionSocket socket, const ConnectionServices& services,
                      IdleConnections& idle, ConnectionCount::Slot slot) {
    std::make_shared<Connection>(std::move(socket), services, idle, std::move(slot))->start();
}

}  // namespace velk::api
