#include "platform/platform.hpp"

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>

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

Result<std::string, std::string> read_file_bytes(const fs::path& path) {
    // Plain descriptor reads: the server reads the configuration at every request, and a
    // buffered stream would add a status call and two allocations to each.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Unexpected(error_text(errno != 0 ? errno : ENOENT));
    }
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

namespace {

// Writes all of `content`, retrying interrupted and partial writes.
bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

Result<void, std::string> write_in_place(const fs::path& path, std::string_view content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return Unexpected(error_text(errno));
    }
    const bool written = write_all(fd, content);
    const int saved = errno;
    if (::close(fd) != 0 || !written) {
        return Unexpected(error_text(written ? errno : saved));
    }
    return {};
}

// A replacement keeps the owner of the file it replaces where the process may give it away;
// only a privileged process may, so otherwise the new file stays the caller's.
void keep_owner(int fd, const struct stat& existing) {
    struct stat fresh {};
    if (::fstat(fd, &fresh) == 0 &&
        (fresh.st_uid != existing.st_uid || fresh.st_gid != existing.st_gid)) {
        [[maybe_unused]] const int given = ::fchown(fd, existing.st_uid, existing.st_gid);
    }
}

// The file a write lands in: the target of a link (dotfile managers keep files as links, and a
// link must stay one), else the path itself.
fs::path write_target(const fs::path& link_or_file) {
    std::error_code ignored;
    return fs::is_symlink(link_or_file, ignored) ? fs::weakly_canonical(link_or_file, ignored)
                                                 : link_or_file;
}

// Writes `content` to a new temporary file beside `path` with `mode` from its first byte and
// renames it over `path`, so that a reader sees the old file or the new one, never a part.
Result<void, std::string> replace_file(const fs::path& path, std::string_view content, mode_t mode,
                                       bool exact_mode) {
    if (path.empty()) {
        return Unexpected(error_text(ENOENT));
    }
    if (!path.has_filename()) {
        return Unexpected(error_text(EISDIR));
    }
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        return Unexpected(error_text(EISDIR));
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or a pipe ("/dev/null") cannot be replaced, and holds no content that a
        // half-done write could spoil.
        return write_in_place(path, content);
    }
    // Renaming would get past the file's own write protection, which a write in place meets.
    if (exists && ::access(path.c_str(), W_OK) != 0) {
        return Unexpected(error_text(errno));
    }
    std::random_device seed;
    const fs::path temporary =
        path.parent_path() / ("." + path.filename().string() + ".tmp" + std::to_string(seed()));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        return Unexpected(error_text(errno));
    }
    if (exists) {
        keep_owner(fd, existing);
    }
    // A mode taken from an existing file is kept as it was, whatever the umask says.
    const bool mode_set = !exact_mode || ::fchmod(fd, mode) == 0;
    if (!mode_set || !write_all(fd, content) || ::fsync(fd) != 0) {
        const int saved = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return Unexpected(error_text(saved));
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        return Unexpected(error_text(saved));
    }
    return {};
}

// The permission bits of an existing file, or absent when it does not exist.
Result<std::optional<mode_t>, std::string> existing_mode(const fs::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return std::optional<mode_t>();
        }
        return Unexpected(error_text(errno));
    }
    return std::optional<mode_t>(info.st_mode & 07777);
}

}  // namespace

Result<void, std::string> write_file_atomically(const fs::path& link_or_file,
                                                std::string_view content, bool owner_only) {
    const fs::path path = write_target(link_or_file);
    if (owner_only) {
        return replace_file(path, content, 0600, false);
    }
    // The replacement is the same file to its users: a script stays executable, a file
    // shared with a group stays shared.
    auto mode = existing_mode(path);
    if (!mode) {
        return Unexpected(std::move(mode).error());
    }
    return replace_file(path, content, mode->value_or(0666), mode->has_value());
}

Result<void, std::string> append_file_atomically(const fs::path& link_or_file,
                                                 std::string_view tail) {
    const fs::path path = write_target(link_or_file);
    auto mode = existing_mode(path);
    if (!mode) {
        return Unexpected(std::move(mode).error());
    }
    std::string content;
    if (*mode) {
        auto old = read_file_bytes(path);
        if (!old) {
            return Unexpected(std::move(old).error());
        }
        content = std::move(old).value();
    }
    content += tail;
    return replace_file(path, content, mode->value_or(0666), mode->has_value());
}

Result<void, std::string> copy_file_atomically(const fs::path& from, const fs::path& to) {
    auto mode = existing_mode(from);
    if (!mode) {
        return Unexpected(std::move(mode).error());
    }
    if (!*mode) {
        return Unexpected(error_text(ENOENT));
    }
    auto content = read_file_bytes(from);
    if (!content) {
        return Unexpected(std::move(content).error());
    }
    return replace_file(write_target(to), *content, **mode, true);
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

void ignore_broken_pipe() {
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace velk::platform
