#pragma once

// Facts of the running system and its user's rights, for host detection.

#include <optional>
#include <string>

namespace velk::platform {

// True when the process runs with administrator rights (effective user id 0 on POSIX).
bool is_elevated();

// Name of the parent process's executable (for shell detection); absent when unknown.
std::optional<std::string> parent_process_name();

// The kernel's release text (uname -r); absent when unknown.
std::optional<std::string> kernel_release();

// Facts of the running system that host detection interprets; each text is given as the system
// keeps it (bounded in size, not checked for UTF-8) and absent where the system has none.
struct SystemTexts {
    std::optional<std::string> kernel_version;    // the kernel's build banner
    std::optional<std::string> kernel_osrelease;  // the kernel's own release file
    std::optional<std::string> os_release;        // the distribution's os-release file
    bool systemd = false;                         // the system was booted by systemd
};
SystemTexts read_system_texts();

}  // namespace velk::platform
