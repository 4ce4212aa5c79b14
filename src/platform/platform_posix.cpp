#include "platform/platform.hpp"

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace velk::platform {

namespace fs = std::filesystem;

EnvLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    };
}

std::optional<fs::path> roaming_app_data_dir(const EnvLookup& env) {
    if (auto xdg = env("XDG_CONFIG_HOME"); xdg && !xdg->empty() && fs::path(*xdg).is_absolute()) {
        return fs::path(*xdg);
    }
    if (auto home = env("HOME"); home && !home->empty() && fs::path(*home).is_absolute()) {
        return fs::path(*home) / ".config";
    }
    return std::nullopt;
}

std::optional<fs::path> user_profile_dir(const EnvLookup& env) {
    if (auto home = env("HOME"); home && !home->empty()) {
        return fs::path(*home);
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return fs::path(entry->pw_dir);
    }
    return std::nullopt;
}

void set_console_utf8() {}

void write_text(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

std::optional<fs::path> find_in_path(std::string_view name, const EnvLookup& env) {
    if (name.empty()) {
        return std::nullopt;
    }
    if (name.find('/') != std::string_view::npos) {
        return access(std::string(name).c_str(), X_OK) == 0 ? std::optional(fs::path(name))
                                                            : std::nullopt;
    }
    const std::string path = env("PATH").value_or("");
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string dir = path.substr(start, end - start);
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

bool is_elevated() {
    return geteuid() == 0;
}

bool is_terminal(std::FILE* stream) {
    return stream != nullptr && isatty(fileno(stream)) == 1;
}

bool interprets_escape_codes(std::FILE* stream) {
    return is_terminal(stream);
}

bool terminal_moves_cursor(std::FILE* stream, const EnvLookup& env) {
    const std::optional<std::string> term = env("TERM");
    return interprets_escape_codes(stream) && term && !term->empty() && *term != "dumb";
}

std::optional<std::string> parent_process_name() {
    std::ifstream comm("/proc/" + std::to_string(getppid()) + "/comm");
    std::string name;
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
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

}  // namespace

SystemTexts read_system_texts() {
    SystemTexts texts;
    texts.kernel_version = read_system_text("/proc/version");
    texts.kernel_osrelease = read_system_text("/proc/sys/kernel/osrelease");
    texts.os_release = read_system_text("/etc/os-release");
    if (!texts.os_release) {
        texts.os_release = read_system_text("/usr/lib/os-release");
    }
    std::error_code error;
    texts.systemd = fs::is_directory("/run/systemd/system", error);
    return texts;
}

std::optional<fs::path> current_working_dir() {
    std::error_code error;
    fs::path dir = fs::current_path(error);
    if (error) {
        return std::nullopt;
    }
    return dir;
}

fs::path path_from_utf8(std::string_view text) {
    return fs::path(std::string(text));
}

std::FILE* open_file(const std::string& utf8_path, const char* mode) {
    return std::fopen(utf8_path.c_str(), mode);
}

namespace {

// Every byte left to read from `fd`, which it closes.
Result<std::string, std::string> read_to_end(int fd) {
    std::string bytes;
    std::array<char, std::size_t{16} * 1024> chunk;  // left unset: read fills what it reads
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A folder opens but cannot be read: the read fails with "Is a directory".
            const int saved = errno;
            ::close(fd);
            return Unexpected(error_text(saved));
        }
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

}  // namespace

Result<std::string, std::string> read_file_bytes(const fs::path& path) {
    // Plain descriptor reads: the server reads the configuration at every request, and a
    // buffered stream would add a status call and two allocations to each.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Unexpected(error_text(errno != 0 ? errno : ENOENT));
    }
    return read_to_end(fd);
}

Result<std::string, std::string> read_regular_file(const fs::path& path, bool follow_links) {
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow_links ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        if (errno == ELOOP && !follow_links) {
            return Unexpected("'" + path.string() + "' is a symbolic link, not a regular file");
        }
        return Unexpected(error_text(errno != 0 ? errno : ENOENT));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int saved = errno;
        ::close(fd);
        return Unexpected(error_text(saved));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return Unexpected("'" + path.string() + "' is not a regular file");
    }
    return read_to_end(fd);
}

std::string error_text(int error_number) {
    return std::strerror(error_number);
}

Result<void, std::string> create_private_dirs(const fs::path& dir) {
    std::error_code error;
    if (fs::is_directory(dir, error)) {
        return {};
    }
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        if (auto parent = create_private_dirs(dir.parent_path()); !parent) {
            return parent;
        }
    }
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return Unexpected(error_text(errno));
    }
    return {};
}

void release_free_memory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void raise_open_file_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::optional<std::size_t> spare_file_descriptors() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    // The listing's own descriptor is counted too, which errs on the safe side.
    std::size_t open = 0;
    std::error_code error;
    for (const char* listing : {"/proc/self/fd", "/dev/fd"}) {
        for (fs::directory_iterator entry(listing, error), end; !error && entry != end;
             entry.increment(error)) {
            ++open;
        }
        if (open > 0) {
            break;
        }
    }
    const auto limit_count = static_cast<std::size_t>(limit.rlim_cur);
    return limit_count - std::min(open, limit_count);
}

Result<void, std::string> set_listener_address_option(std::uintptr_t socket) {
    const int on = 1;
    if (setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
        return Unexpected(error_text(errno));
    }
    return {};
}

}  // namespace velk::platform
