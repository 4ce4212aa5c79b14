#include "api/ask.hpp"

#include <string>

#include <spdlog/logger.h>

#include "api/builtin.hpp"
#include "api/current_config.hpp"
#include "api/gate.hpp"
#include "api/prompts.hpp"
#include "core/provider/gemini.hpp"

namespace velk::api {

namespace {

// The provider to call, with the label of its warning line.
struct Dispatch {
    const core::ProviderEntry* entry = nullptr;
    std::string_view label;
    std::optional<core::ChatFlavor> chat;  // absent: Gemini
};

std::optional<Dispatch> choose_provider(const core::VelkConfig& config) {
    const std::string& active = config.provider.active;
    const auto& providers = config.providers;
    if (active == "gemini" && providers.gemini) {
        return Dispatch{&*providers.gemini, "Gemini error: ", std::nullopt};
    }
    if (active == "custom" && providers.custom) {
        return Dispatch{&*providers.custom, "Custom provider error: ", core::ChatFlavor::Custom};
    }
    if (active == "ollama" && providers.ollama) {
        return Dispatch{&*providers.ollama, "Ollama error: ", core::ChatFlavor::Ollama};
    }
    return std::nullopt;
}

}  // namespace

ProviderClients http_provider_clients(const EnvLookup& env) {
    return {
        [env](const core::ProviderEntry& entry, std::string_view system, std::string_view user) {
            return core::gemini_chat(entry, system, user, env);
        },
        [env](const core::ProviderEntry& entry, std::string_view system, std::string_view user,
              core::ChatFlavor flavor) {
            return core::openai_chat(entry, system, user, flavor, env);
        },
    };
}

std::string wrap_message(AskRoute route, std::string_view message) {
    switch (route) {
        case AskRoute::Explain:
            return std::string(k_explain_template) + std::string(message);
        case AskRoute::Command:
            return std::string(k_command_template) + std::string(message);
        case AskRoute::Ask:
            break;
    }
    return std::string(message);
}

core::AskResponse unauthorized_response() {
    core::AskResponse answer;
    answer.answer_type = "error";
    answer.risk = core::RiskLevel::Low;
    answer.summary = std::string(k_unauthorized_text);
    answer.warnings = {"Token invalido o ausente"};
    return answer;
}

core::AskResponse provider_error_response(std::string_view error_text, std::string_view message) {
    core::AskResponse answer;
    answer.answer_type = "error";
    answer.risk = core::RiskLevel::Low;
    answer.summary = "Error del proveedor al procesar: " + std::string(message);
    answer.warnings = {"Provider error: " + std::string(error_text),
                       "Verifica tu conexion y configuracion con: velk provider test"};
    return answer;
}

core::AskResponse config_error_response(std::string_view error_text, std::string_view message) {
    core::AskResponse answer;
    answer.answer_type = "error";
    answer.risk = core::RiskLevel::Low;
    answer.summary = "Error de configuracion al procesar: " + std::string(message);
    answer.warnings = {std::string(error_text),
                       "Corrige la configuracion y vuelve a intentarlo; revisala con: velk doctor"};
    return answer;
}

std::variant<core::AskResponse, ProviderCall> prepare_ask(
    std::optional<std::string_view> authorization, const core::AskRequest& request,
    const EnvLookup& env, spdlog::logger& logger) {
    if (gate_required(env) && !passes_gate(authorization, env, logger)) {
        return unauthorized_response();
    }
    const auto loaded = current_config(env);
    if (!loaded) {
        logger.error("{}", loaded.error());
        return config_error_response(loaded.error(), request.message);
    }
    const core::VelkConfig& config = *loaded;
    const bool powershell =
        request.context && request.context->shell && *request.context->shell == "powershell";

    const auto dispatch = choose_provider(config);
    if (!dispatch) {
        return builtin_answer(request.message, powershell);
    }
    return ProviderCall{*dispatch->entry, dispatch->label, dispatch->chat, build_prompts(request),
                        request.message};
}

core::AskResponse call_provider(const ProviderCall& call, const ProviderClients& providers,
                                spdlog::logger& logger) {
    const Prompts& prompts = call.prompts;
    auto reply = call.chat ? providers.chat(call.entry, prompts.system, prompts.user, *call.chat)
                           : providers.gemini(call.entry, prompts.system, prompts.user);
    if (reply) {
        return std::move(reply).value();
    }
    const std::string error_text = core::to_string(reply.error());
    logger.warn("{}{}", call.label, error_text);
    return provider_error_response(error_text, call.message);
}

core::AskResponse handle_ask(std::optional<std::string_view> authorization,
                             const core::AskRequest& request, const EnvLookup& env,
                             const ProviderClients& providers, spdlog::logger& logger) {
    auto prepared = prepare_ask(authorization, request, env, logger);
    if (auto* call = std::get_if<ProviderCall>(&prepared)) {
        return call_provider(*call, providers, logger);
    }
    return std::get<core::AskResponse>(std::move(prepared));
}

}  // namespace velk::api
