#pragma once

// One line that tells how a read went, for tables of JSON cases.

#include <string>

#include "core/json/record.hpp"

namespace velk::core {

// "ok <the value written back>", or "syntax|data <path: message at line N column M>".
template <typename T>
std::string outcome(const Result<T, DecodeError>& read) {
    if (read) {
        return "ok " + write_record(*read);
    }
    const DecodeError& error = read.error();
    return (error.kind == DecodeErrorKind::Syntax ? "syntax " : "data ") + error.text_with_path();
}

struct JsonCase {
    std::string text;
    std::string outcome;
};

}  // namespace velk::core
