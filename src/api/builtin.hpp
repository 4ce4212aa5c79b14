#pragma once

// Answers without a model provider, from a small keyword table, for configurations that name
// no provider the server can call.

#include <string_view>

#include "core/wire/records.hpp"

namespace velk::api {

// One suggested command for the first row of the dialect whose keyword occurs in the message
// (after full Unicode lower-casing), or the dialect's default row; its risk is classified
// locally. The summary is "Respuesta para: " and the message as given. Never fails.
core::AskResponse builtin_answer(std::string_view message, bool powershell);

}  // namespace velk::api
