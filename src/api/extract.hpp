#pragma once

// Request bodies: the JSON content type is checked before anything is read, the body is read
// whole up to 2 MiB (chunked bodies counted too), and a decode failure is told apart as a
// syntax fault (400) or a body that does not fit the record (422).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/bodies.hpp"
#include "api/http_message.hpp"
#include "base/result.hpp"
#include "core/json/reader.hpp"
#include "core/wire/body_limit.hpp"
#include "core/wire/records.hpp"

namespace velk::api {

inline constexpr std::size_t k_body_limit = core::k_request_body_limit;

// A request refused before its handler runs.
struct Refusal {
    int status = 400;
    std::string text;

    bool operator==(const Refusal&) const = default;
};

// True for "application/json", "application/<anything>+json", with any parameters; the type
// and subtype match regardless of case.
bool is_json_media_type(std::string_view content_type);

// The refusal that the request head alone decides, in this order: 415 for a missing or
// non-JSON content type, 400 for a framing other than one "chunked" coding (in any letter
// case), 413 for a Content-Length past the body limit.
std::optional<Refusal> refusal_before_body(const HttpRequest& head);

// The refusals of a body that could not be read: past the limit (chunks counted), broken, or
// finding no room in the memory that all bodies being read share.
Refusal body_too_long();
Refusal body_unreadable();
Refusal body_over_budget();

// The 400 or 422 refusal for a decode error, with the field path before the message.
Refusal decode_refusal(const core::DecodeError& error);

// The answer that carries a refusal.
HttpResponse refusal_answer(const Refusal& refusal);

// Reads a record from the start of a body; what follows the value is not looked at.
template <typename T>
using BodyDecoder = std::function<Result<T, core::DecodeError>(std::string_view body)>;

// The extraction of a request whose body has been read: the head's refusals, then the decode.
template <typename T>
Result<T, Refusal> extract_json(const HttpRequest& request, const BodyDecoder<T>& decode) {
    if (auto refusal = refusal_before_body(request)) {
        return Unexpected(std::move(*refusal));
    }
    auto record = decode(request.body);
    if (!record) {
        return Unexpected(decode_refusal(record.error()));
    }
    return std::move(record).value();
}

// The extraction of the question routes and of the provider test route.
Result<core::AskRequest, Refusal> extract_ask_request(const HttpRequest& request);
Result<ProviderTestRequest, Refusal> extract_provider_test_request(const HttpRequest& request);

}  // namespace velk::api
