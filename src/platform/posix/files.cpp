#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>

#include "platform/error_text.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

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

std::size_t name_max_in(const fs::path& folder) {
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

}  // namespace velk::platform
