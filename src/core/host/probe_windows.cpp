// The probes of a Windows host: `where` for commands, `net session` for administrator rights, both
// the system's own programs, started from the system folder.

#include "core/host/host.hpp"
#include "platform/child_process.hpp"
#include "platform/folders.hpp"

namespace velk::core {

namespace {

std::optional<int> run_child(const std::string& program,
                             const std::vector<std::string>& arguments) {
    return platform::run_system_tool(program, arguments);
}

}  // namespace

bool command_exists(std::string_view name, const EnvLookup& /*env*/) {
    return windows_command_exists(name, run_child);
}

PlatformInfo detect_platform(const EnvLookup& env) {
    return detect_windows_platform(env, run_child, current_working_dir());
}

}  // namespace velk::core
