/*
 * Builds the system prompt and user prompt that are sent to the model for a question. If the
 * message carries the code-only marker, the short code-only system prompt is used and the message
 * goes through remove_all. Otherwise the fixed general prompt is used, and the user prompt is
 * built from three labelled parts: serialized context, mode and message.
 */
#include "api/prompts.hpp"

namespace velk::api {

namespace {

// The general prompt holds the answering rules and the JSON shape the model is told to reply in.
// That shape has a per-command risk and sudo/admin flags, plus lists of warnings, validation steps
// and rollback steps. general_system_prompt returns this constant, and build_prompts pairs it with
// every question that is not code-only.
constexpr std::string_view k_general_system_prompt =
    "Eres VELK, un asistente experto en Linux, terminal, PowerShell, administración de sistemas, "
    "DevOps básico, Windows Server básico y archivos de configuración.\n"
    "\n"
    "Debes responder de forma breve, segura y práctica.\n"
    "\n"
    "Reglas:\n"
    "- No indiques que ejecutaste comandos.\n"
    "- No inventes resultados del sistema.\n"
    "- No sugieras comandos destructivos sin advertencia.\n"
    "- No recomiendes borrar archivos críticos sin validación.\n"
    "- Ajusta comandos a la distribución Linux, shell o entorno PowerShell detectado.\n"
    "- Si falta información, entrega pasos de diagnóstico seguros.\n"
    "- Si el comando requiere sudo, márcalo.\n"
    "- Si modificas configuración, sugiere validación.\n"
    "- Si puedes, entrega rollback.\n"
    "- Prefiere comandos estándar disponibles en Linux cuando el target sea Linux.\n"
    "- Prefiere cmdlets PowerShell compatibles con Windows PowerShell 5.1 cuando el target sea "
    "PowerShell.\n"
    "- No mezcles Bash y PowerShell en una misma respuesta salvo que el usuario pida comparar "
    "ambos o se trabaje con WSL.\n"
    "- Responde en JSON estricto cuando se solicite JSON.\n"
    "- Mantén respuestas cortas, útiles y copiables en terminal.\n"
    "\n"
    "Formato de respuesta JSON requerido:\n"
    "{\n"
    "  \"answer_type\": \"command_suggestion\" | \"explanation\" | \"diagnostic\" | \"info\",\n"
    "  \"risk\": \"low\" | \"medium\" | \"high\" | \"critical\",\n"
    "  \"summary\": \"descripción breve\",\n"
    "  \"commands\": [\n"
    "    {\n"
    "      \"command\": \"el comando\",\n"
    "      \"explanation\": \"qué hace\",\n"
    "      \"requires_sudo\": false,\n"
    "      \"requires_admin\": false,\n"
    "      \"risk\": \"low\"\n"
    "    }\n"
    "  ],\n"
    "  \"warnings\": [],\n"
    "  \"validation_steps\": [],\n"
    "  \"rollback_steps\": []\n"
    "}";

// Every non-overlapping copy of `needle`, left to right, taken out in one pass.
std::string remove_all(std::string_view text, std::string_view needle) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    // Each search resumes just past the previous copy, so copies never overlap. For example, with
    // text "aaa" and needle "aa", the copy at 0 is cut, the search from 2 finds nothing, and "a"
    // is kept.
    for (std::size_t found = text.find(needle); found != std::string_view::npos;
         found = text.find(needle, start)) {
        out.append(text.substr(start, found - start));
        start = found + needle.size();
    }
    // This is the tail after the last copy, or the whole text when no copy was found.
    out.append(text.substr(start));
    return out;
}

}  // namespace

std::string_view general_system_prompt() {
    return k_general_system_prompt;
}

bool is_code_only(std::string_view message) {
    // The marker may sit anywhere in the message, not only at its start.
    return message.find(k_code_only_marker) != std::string_view::npos;
}

Prompts build_prompts(const core::AskRequest& request) {
    // The marker is only detected here; the text removed from the message is
    // k_code_only_instruction. No context or mode is sent on this path.
    if (is_code_only(request.message)) {
        return {k_code_only_system_prompt, remove_all(request.message, k_code_only_instruction)};
    }
    // The context label is written even without a context. For example, mode "x" and message "y"
    // with no context give "[Contexto]: \n[Modo]: x\n[Pregunta]: y".
    std::string user = "[Contexto]: ";
    if (request.context) {
        user += core::serialize_request_context(*request.context);
    }
    user += "\n[Modo]: ";
    user += request.mode;
    user += "\n[Pregunta]: ";
    user += request.message;
    return {k_general_system_prompt, std::move(user)};
}

}  // namespace velk::api
