#pragma once

// The names shells go by: the programs host detection recognises and the names users type to
// choose completion scripts. One table holds them all, so the lists cannot drift apart.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/host/host.hpp"

namespace velk::core {

// The shells velk writes scripts for; PowerShell stands for both of its editions.
enum class ShellFamily : std::uint8_t { Bash, Zsh, Fish, PowerShell };

// The family a name stands for, compared byte for byte: "bash", "zsh", "fish", and
// "powershell", "pwsh" or "ps" for PowerShell; absent for any other name.
std::optional<ShellFamily> shell_family_named(std::string_view name);

// The shell a running program is, from its bare name: "bash", "zsh", "fish", and "pwsh" for
// PowerShell 7; absent for any other program.
std::optional<Shell> shell_of_program(std::string_view program);

}  // namespace velk::core
