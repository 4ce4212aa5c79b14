/*
 * Gathers facts about the running system and its launcher from uname, the effective user id and
 * files under /proc, /etc and /run. A missing or failing source gives an empty optional or false,
 * never an error.
 */
#include "platform/system_facts.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace velk::platform {

namespace fs = std::filesystem;

bool is_elevated() {
    return geteuid() == 0;
}

std::optional<std::string> parent_process_name() {
    std::ifstream comm("/proc/" + std::to_string(getppid()) + "/comm");
    std::string name;
    // A parent whose /proc entry is gone or unreadable, or whose first line is empty, gives no
    // name.
    if (!comm || !std::getline(comm, name) || name.empty()) {
        return std::nullopt;
    }
    return name;
}

std::optional<std::string> kernel_release() {
    utsname names{};
    if (uname(&names) != 0) {
        return std::nullopt;
    }
    return std::string(names.release);
}

namespace {

// Kernel and distribution files are a few hundred bytes; the cap keeps a misplaced special
// file from being read without end.
constexpr std::size_t k_max_system_text_bytes = std::size_t{64} * 1024;

std::optional<std::string> read_system_text(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string text(k_max_system_text_bytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad()) {
        return std::nullopt;
    }
    // gcount counts only the bytes actually read. A file at or past the cap is cut to 64 KiB
    // without error, since only bad() counts as a failure.
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

}  // namespace

SystemTexts read_system_texts() {
    SystemTexts texts;
    texts.kernel_version = read_system_text("/proc/version");
    texts.kernel_osrelease = read_system_text("/proc/sys/kernel/osrelease");
    texts.os_release = read_system_text("/etc/os-release");
    // /etc/os-release comes first; /usr/lib/os-release is read only when the first is missing or
    // unreadable.
    if (!texts.os_release) {
        texts.os_release = read_system_text("/usr/lib/os-release");
    }
    std::error_code error;
    texts.systemd = fs::is_directory("/run/systemd/system", error);
    return texts;
}

}  // namespace velk::platform
