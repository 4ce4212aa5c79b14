/*
 * Gives platform and shell variants their display and request names, and reads the user name and
 * working directory through the environment lookup and platform layer. Names are picked by the
 * enum's numeric value from arrays kept in declaration order, and the request names are those
 * names lower-cased.
 */
#include "core/host/host.hpp"
#include "platform/folders.hpp"

#include <array>
#include <filesystem>
#include <system_error>

#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"

namespace velk::core {

namespace {

// Names in the order the variants are declared.
constexpr std::array<std::string_view, 5> k_platform_names = {"Linux", "Windows", "MacOS", "Wsl",
                                                              "Unknown"};
constexpr std::array<std::string_view, 7> k_shell_names = {
    "Bash", "Zsh", "Fish", "PowerShell51", "PowerShell7", "Cmd", "Unknown"};

template <std::size_t N, typename Enum>
std::string_view variant_name(const std::array<std::string_view, N>& names, Enum value) {
    const auto index = static_cast<std::size_t>(value);
    // An index past the array falls back to the last entry, "Unknown", so a cast value outside the
    // enum still gets a name.
    return index < N ? names[index] : names[N - 1];
}

}  // namespace

std::string_view platform_name(Platform platform) {
    return variant_name(k_platform_names, platform);
}

std::string_view shell_name(Shell shell) {
    return variant_name(k_shell_names, shell);
}

std::string platform_wire_name(Platform platform) {
    return to_lower(platform_name(platform));
}

std::string shell_wire_name(Shell shell) {
    return to_lower(shell_name(shell));
}

std::string_view command_dialect_wire_name(std::optional<CommandDialect> dialect) {
    if (!dialect) {
        return "unknown";
    }
    // Any dialect other than LinuxShell is reported as "powershell".
    return *dialect == CommandDialect::LinuxShell ? "linux-shell" : "powershell";
}

std::optional<std::string> env_text(const EnvLookup& env, std::string_view name) {
    auto value = env(name);
    // A value that is not valid UTF-8 is dropped, not repaired, so detect_user goes on to USERNAME
    // when USER holds bad bytes.
    if (!value || !is_valid_utf8(*value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> detect_user(const EnvLookup& env) {
    if (auto user = env_text(env, "USER")) {
        return user;
    }
    return env_text(env, "USERNAME");
}

std::optional<std::string> current_working_dir() {
    const std::optional<std::filesystem::path> dir = platform::current_working_dir();
    if (!dir) {
        return std::nullopt;
    }
    return path_text(*dir);
}

}  // namespace velk::core
