#pragma once

// What the model is told: the two system prompts, the user prompt of a question, and the
// wrappers of the explain and command routes.

#include <string>
#include <string_view>

#include "core/wire/code_only.hpp"
#include "core/wire/records.hpp"

namespace velk::api {

using core::k_code_only_instruction;
using core::k_code_only_marker;

inline constexpr std::string_view k_code_only_system_prompt =
    "Eres VELK, un asistente de terminal. Responde SOLO con codigo ejecutable. Sin JSON, sin "
    "markdown, sin explicaciones, sin comentarios. Solo el script o comando limpio.";

inline constexpr std::string_view k_explain_template =
    "Explica este comando en detalle. Indica que hace cada parte, si tiene riesgos, si requiere "
    "sudo/admin, y sugiere alternativas mas seguras si aplica: ";

inline constexpr std::string_view k_command_template =
    "Dame el comando exacto para hacer esto. Prioriza comandos seguros, estandar y compatibles "
    "con el entorno detectado: ";

// The system prompt of every other question: rules and the JSON answer format.
std::string_view general_system_prompt();

bool is_code_only(std::string_view message);

// The system prompt and user prompt of a question. A code-only question sends the message
// with every copy of the instruction taken out; any other sends the context as compact JSON,
// the mode and the message on three labelled lines.
struct Prompts {
    std::string_view system;
    std::string user;
};
Prompts build_prompts(const core::AskRequest& request);

}  // namespace velk::api
