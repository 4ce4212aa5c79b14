#pragma once

// One question to velk-api and its decoded answer: the exchange that the ask operation and the
// marker questions of edit and watch share. Each caller words the failures its own way.

#include <chrono>
#include <string>

#include "base/result.hpp"
#include "core/http/client.hpp"
#include "core/wire/records.hpp"

namespace velk::cli {

struct AskFailure {
    enum Kind {
        Send,    // no reply head arrived (refused, time-out, bad address): `error`
        Status,  // a status outside 200-299: `status` and the body as text
        Body,    // a 2xx body that cannot be read or is no AskResponse: `error`
    };
    Kind kind = Send;
    core::HttpError error;
    int status = 0;
    std::string body_text;
};

// POSTs `request` as JSON to `url` with `timeout` for the whole exchange and decodes the
// answer; no retry, no authorization header.
Result<core::AskResponse, AskFailure> exchange_ask(const std::string& url,
                                                   const core::AskRequest& request,
                                                   std::chrono::milliseconds timeout);

}  // namespace velk::cli
