#include "core/host/shell_names.hpp"

#include <algorithm>
#include <array>

namespace velk::core {

namespace {

struct ShellName {
    std::string_view name;
    ShellFamily family;
    // The shell a process of this name is, when its name tells; Windows PowerShell's edition
    // comes from its environment, never from a name.
    std::optional<Shell> program;
};

constexpr std::array<ShellName, 6> k_shell_names{{
    {"bash", ShellFamily::Bash, Shell::Bash},
    {"zsh", ShellFamily::Zsh, Shell::Zsh},
    {"fish", ShellFamily::Fish, Shell::Fish},
    {"powershell", ShellFamily::PowerShell, std::nullopt},
    {"pwsh", ShellFamily::PowerShell, Shell::PowerShell7},
    {"ps", ShellFamily::PowerShell, std::nullopt},
}};

const ShellName* find_name(std::string_view name) {
    const auto* found = std::find_if(k_shell_names.begin(), k_shell_names.end(),
                                     [name](const ShellName& entry) { return entry.name == name; });
    return found == k_shell_names.end() ? nullptr : found;
}

}  // namespace

std::optional<ShellFamily> shell_family_named(std::string_view name) {
    const ShellName* found = find_name(name);
    return found ? std::optional(found->family) : std::nullopt;
}

std::optional<Shell> shell_of_program(std::string_view program) {
    const ShellName* found = find_name(program);
    return found ? found->program : std::nullopt;
}

}  // namespace velk::core
