#pragma once

// The size of the largest request body velk-api reads, shared by both programs: the server
// refuses anything longer, so the client stops building a question as soon as it would be.

#include <cstddef>
#include <string_view>

namespace velk::core {

inline constexpr std::size_t k_request_body_limit = std::size_t{2} * 1024 * 1024;

// Why a question was not sent: it cannot fit in a request body.
inline constexpr std::string_view k_question_too_large =
    "la pregunta no cabe en el limite de 2 MiB de velk-api (2097152 bytes); no se envia nada";

}  // namespace velk::core
