// The probes of a Linux (or other POSIX) host; the Windows build links probe_windows.cpp.

#include "core/host/host.hpp"
#include "platform/program_search.hpp"

namespace velk::core {

bool command_exists(std::string_view name, const EnvLookup& env) {
    return platform::find_in_path(name, env).has_value();
}

PlatformInfo detect_platform(const EnvLookup& env) {
    const auto exists = [&env](std::string_view name) { return command_exists(name, env); };
    return detect_linux_platform(env, read_linux_facts(), exists);
}

}  // namespace velk::core
