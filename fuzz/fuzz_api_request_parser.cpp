// Bytes straight into velk-api's request parser, as one connection's reads would hand them over
// (the head, then the body in pieces), with small limits so that every limit is reached. The
// parser must end in a request, a need for more bytes or an error; never read past what it was
// given, never hold a body past its limit or its share of the budget, and give the share back.

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api/body_budget.hpp"
#include "api/request_parser.hpp"

namespace {

namespace http = boost::beast::http;

constexpr std::size_t k_head_bytes = 4096;
constexpr std::size_t k_header_count = 16;
constexpr std::size_t k_body_most = 64 * 1024;

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    velk::api::BodyBudget budget(velk::api::BodyBudgetSizes{256 * 1024, 4096, 16 * 1024});
    {
        velk::api::RequestParser parser(k_head_bytes, k_header_count, budget);
        // The first byte, when there is one, sets how many bytes each read hands over.
        const std::size_t piece = size > 0 ? 1 + static_cast<unsigned char>(bytes[0]) % 64 : 1;
        std::size_t used = size > 0 ? 1 : 0;
        std::size_t available = used;
        bool head_done = false;
        for (;;) {
            available = std::min(size, available + piece);
            boost::beast::error_code ec;
            const std::string_view pending = bytes.substr(used, available - used);
            const std::size_t took =
                parser.put(boost::asio::buffer(pending.data(), pending.size()), ec);
            check(took <= pending.size());
            used += took;
            if (!head_done && parser.is_header_done()) {
                head_done = true;
                parser.head_took(used - 1);
                parser.body_limit(k_body_most);
                velk::api::has_bare_line_feed(bytes.substr(used), 0);
            }
            if (ec == http::error::need_more) {
                if (available == size) {
                    break;
                }
                continue;
            }
            if (ec || parser.is_done()) {
                break;
            }
            if (took == 0 && available == size) {
                break;
            }
        }
        check(parser.request().body.size() <= k_body_most);
        check(parser.request().headers.size() <= k_header_count);
        parser.release_body();
        check(budget.held() == 0);
    }
    check(budget.held() == 0);
    return 0;
}
