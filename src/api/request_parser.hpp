#pragma once

// The HTTP/1.1 request parser of velk-api's connections: bytes in, one request out, within
// the limits of a head and the share of the bodies' budget that its body takes.

#include <utility>  // before Asio: g++ 12 in C++20 mode needs it first

#include <algorithm>
#include <boost/beast/http/basic_parser.hpp>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/body_budget.hpp"
#include "api/extract.hpp"
#include "api/http_message.hpp"

namespace velk::api {

// Reads one request straight into our own request type: header values as sent, headers
// counted as they come (a flood ends at the limit, not when memory does), the body appended
// as it arrives, within the share of the bodies' budget it takes; the body limit of the base
// class counts chunks too. Chunk extensions and trailer fields share what is left of the
// head's limits once the head is in; trailer fields are dropped, since nothing a trailer says
// may change how the request is judged.
class RequestParser final : public boost::beast::http::basic_parser<true> {
public:
    // A head of at most `head_bytes` and `header_count` fields; the body's length is judged by
    // the caller once the head is in, and the limit for reading it set then (body_limit).
    RequestParser(std::size_t head_bytes, std::size_t header_count, BodyBudget& bodies);

    HttpRequest& request() { return m_request; }
    int version() const { return m_version; }

    // True once the body was refused because the bodies' budget had no room for it.
    bool over_budget() const { return m_over_budget; }

    // The body has been read by its handler: its memory goes back to the budget.
    void release_body() { m_body_share.release(m_request.body); }

    // The head took `size` bytes; what remains of the byte limit is left to the chunk lines.
    void head_took(std::size_t size) { m_extra_bytes = std::min(size, m_head_bytes); }

    // True while the parser waits for the rest of a chunk-size line (or of the trailer).
    bool awaits_chunk_line() const { return m_awaits_chunk_line; }

private:
    using string_view = boost::beast::string_view;
    using error_code = boost::beast::error_code;

    void on_request_impl(boost::beast::http::verb, string_view method, string_view target,
                         int version, error_code&) override;
    void on_response_impl(int, string_view, int, error_code&) override {}
    void on_field_impl(boost::beast::http::field, string_view name, string_view value,
                       error_code& ec) override;
    void on_header_impl(error_code&) override;
    // A declared length only bounds the room the body may grow to; room is taken as bytes come.
    void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override;
    std::size_t on_body_impl(string_view body, error_code& ec) override;
    void on_chunk_header_impl(std::uint64_t size, string_view extensions, error_code& ec) override;
    std::size_t on_chunk_body_impl(std::uint64_t remain, string_view body, error_code& ec) override;
    void on_finish_impl(error_code&) override { m_awaits_chunk_line = false; }

    std::size_t append_body(string_view body, error_code& ec);
    void count_extra(std::size_t bytes, error_code& ec);

    const std::size_t m_head_bytes;
    const std::size_t m_header_count;
    BodyShare m_body_share;
    std::size_t m_most_body = k_body_limit;
    bool m_over_budget = false;
    HttpRequest m_request;
    int m_version = 11;
    std::size_t m_fields = 0;
    std::size_t m_extra_bytes = 0;
    bool m_head_done = false;
    bool m_awaits_chunk_line = false;
};

// A line of the chunked framing ends in CRLF; a bare LF in one that is still incomplete can
// never become valid, so the request is refused now instead of when its time runs out.
// `from` is where the earlier look ended, so bytes that trickle in are looked at once.
bool has_bare_line_feed(std::string_view pending, std::size_t from);

}  // namespace velk::api
