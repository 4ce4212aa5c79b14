#pragma once

// Request bodies: the JSON content type is checked before anything is read, the body is read
// whole up to 2 MiB (chunked bodies counted too), and a decode failure is told apart as a
// syntax fault (400) or a body that does not fit the record (422).

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/bodies.hpp"
#include "base/result.hpp"
#include "core/json/reader.hpp"
#include "core/wire/records.hpp"

namespace velk::api {

inline constexpr std::size_t k_body_limit = 2 * 1024 * 1024;
// How much of a body past the limit is read and dropped before the refusal; beyond it the
// connection is closed with the rest unread.
inline constexpr std::size_t k_drain_limit = 16 * 1024 * 1024;

// A request refused before its handler runs. `body_left_unread` asks for the connection to
// be closed after the answer.
struct Refusal {
    int status = 400;
    std::string text;
    bool body_left_unread = false;

    bool operator==(const Refusal&) const = default;
};

// True for "application/json", "application/<anything>+json", with any parameters; the type
// and subtype match regardless of case.
bool is_json_media_type(std::string_view content_type);

// The refusal that the headers alone decide: 415, or 413 for a Content-Length past
// `length_limit` (the body limit when the client waits before sending its body, the drain
// limit when it is already sending).
std::optional<Refusal> refusal_before_body(const httplib::Request& request,
                                           std::size_t length_limit);

// The body as bytes, or the 415, 413 or 400 refusal. Reads nothing when the content type is
// not JSON or a Content-Length passes the drain limit.
Result<std::string, Refusal> read_json_body(const httplib::Request& request,
                                            const httplib::ContentReader& reader);

// The 400 or 422 refusal for a decode error, with the field path before the message.
Refusal decode_refusal(const core::DecodeError& error);

// Reads a record from the start of a body; what follows the value is not looked at.
template <typename T>
using BodyDecoder = std::function<Result<T, core::DecodeError>(std::string_view body)>;

// The whole extraction: content type, body, decode.
template <typename T>
Result<T, Refusal> extract_json(const httplib::Request& request,
                                const httplib::ContentReader& reader,
                                const BodyDecoder<T>& decode) {
    auto body = read_json_body(request, reader);
    if (!body) {
        return Unexpected(std::move(body).error());
    }
    auto record = decode(*body);
    if (!record) {
        return Unexpected(decode_refusal(record.error()));
    }
    return std::move(record).value();
}

// The extraction of the question routes and of the provider test route.
Result<core::AskRequest, Refusal> extract_ask_request(const httplib::Request& request,
                                                      const httplib::ContentReader& reader);
Result<ProviderTestRequest, Refusal> extract_provider_test_request(
    const httplib::Request& request, const httplib::ContentReader& reader);

// Sends a refusal as plain text.
void respond_refusal(httplib::Response& response, const Refusal& refusal);

}  // namespace velk::api
