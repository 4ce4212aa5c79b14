/*
 * Fills an HttpRequest from Beast's parser callbacks as bytes arrive. The order is: the request
 * line, each field, the end of the head, then the declared length and body pieces, or chunk
 * headers and chunk data. Fields are counted against one limit, and trailer fields and chunk
 * extensions share the bytes left of the head limit. The body is appended through the budget
 * share, and the parser tracks whether it is inside a chunk-size line, for has_bare_line_feed.
 */
#include "api/request_parser.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/http/error.hpp>
#include <limits>

namespace velk::api {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

RequestParser::RequestParser(std::size_t head_bytes, std::size_t header_count, BodyBudget& bodies)
    : m_head_bytes(head_bytes), m_header_count(header_count), m_body_share(bodies) {
    header_limit(static_cast<std::uint32_t>(head_bytes));
    // The length is judged once the head is in (415 comes before 413); chunks are counted
    // against the limit when the body is read. (An absent limit would refuse every length.)
    body_limit(std::numeric_limits<std::uint64_t>::max());
}

void RequestParser::on_request_impl(http::verb, beast::string_view method,
                                    beast::string_view target, int version, beast::error_code&) {
    m_request.method.assign(method.data(), method.size());
    m_request.target.assign(target.data(), target.size());
    // The routed path is derived from the raw target once, when the request line arrives.
    m_request.path = routed_path(m_request.target);
    m_version = version;
}

void RequestParser::on_field_impl(http::field, beast::string_view name, beast::string_view value,
                                  beast::error_code& ec) {
    // The check comes before the increment, so `header_count` fields pass and the next one fails.
    // Trailer fields count against the same limit.
    if (m_fields >= m_header_count) {
        ec = http::error::header_limit;
        return;
    }
    ++m_fields;
    if (m_head_done) {
        // A trailer field is charged as its name, its value and 4 more bytes, then dropped.
        count_extra(name.size() + value.size() + 4, ec);
        return;
    }
    m_request.headers.emplace_back(std::string(name.data(), name.size()),
                                   std::string(value.data(), value.size()));
}

void RequestParser::on_header_impl(beast::error_code&) {
    m_head_done = true;
    // A chunked body starts with a chunk-size line, so the parser waits on one from here.
    m_awaits_chunk_line = chunked();
}

void RequestParser::on_body_init_impl(const boost::optional<std::uint64_t>& length,
                                      beast::error_code&) {
    if (length) {
        // A declared length caps the body's room at the smaller of itself and k_body_limit. For
        // example, Content-Length 10 gives 10. Without a length, as with chunks, the default
        // k_body_limit stays.
        m_most_body = static_cast<std::size_t>(
            std::min<std::uint64_t>(*length, static_cast<std::uint64_t>(k_body_limit)));
    }
}

std::size_t RequestParser::on_body_impl(beast::string_view body, beast::error_code& ec) {
    return append_body(body, ec);
}

void RequestParser::on_chunk_header_impl(std::uint64_t size, beast::string_view extensions,
                                         beast::error_code& ec) {
    // After a zero-size chunk the trailer follows, which is also line-based; otherwise chunk data
    // follows.
    m_awaits_chunk_line = size == 0;
    count_extra(extensions.size(), ec);
}

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t remain, beast::string_view body,
                                              beast::error_code& ec) {
    // When this piece finishes the chunk, the next bytes are the CRLF and the next size line. For
    // example, remain 5 with 5 bytes gives true, and remain 10 with 4 bytes gives false.
    m_awaits_chunk_line = remain == body.size();
    return append_body(body, ec);
}

std::size_t RequestParser::append_body(beast::string_view body, beast::error_code& ec) {
    // Returning 0 with an error stops the parse. The flag lets the caller tell a budget refusal
    // from a malformed request.
    if (!m_body_share.append(m_request.body, {body.data(), body.size()}, m_most_body)) {
        m_over_budget = true;
        ec = asio::error::no_buffer_space;
        return 0;
    }
    return body.size();
}

void RequestParser::count_extra(std::size_t bytes, beast::error_code& ec) {
    m_extra_bytes += bytes;
    // m_extra_bytes starts at the head's size (head_took). For example, with a limit of 8192 and a
    // head of 8000, chunk extensions and trailers may take 192 bytes together.
    if (m_extra_bytes > m_head_bytes) {
        ec = http::error::header_limit;
    }
}

bool has_bare_line_feed(std::string_view pending, std::size_t from) {
    for (std::size_t at = pending.find('\n', from); at != std::string_view::npos;
         at = pending.find('\n', at + 1)) {
        // An LF at the very start of `pending` has no CR before it in view, so it counts as bare.
        // For example, "5\r\n" gives false and "5\n" gives true.
        if (at == 0 || pending[at - 1] != '\r') {
            return true;
        }
    }
    return false;
}

}  // namespace velk::api
