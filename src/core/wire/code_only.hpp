#pragma once

// The protocol of code-only questions, shared by both programs: the client puts the instruction
// before a question whose answer must be bare code, and the server recognises such a question by
// the marker and takes the instruction out again before the model sees it.

#include <string_view>

namespace velk::core {

// 134 bytes, ending in "Solicitud: "; the question follows it directly.
inline constexpr std::string_view k_code_only_instruction =
    "Responde SOLO con codigo/script ejecutable, sin explicaciones, sin markdown, sin "
    "comentarios extra. Solo el codigo limpio.\nSolicitud: ";

// Any message holding this text is a code-only question.
inline constexpr std::string_view k_code_only_marker = "Solo el codigo limpio";

// The summary the server gives an answer when the model's reply held no text at all; the
// client takes an answer that holds only this for no code.
inline constexpr std::string_view k_empty_reply_summary = "Respuesta del asistente";

}  // namespace velk::core
