/*
 * Reads a file whole in binary mode, appending fixed-size chunks, and turns an open or read
 * failure into the platform's error text.
 */
#include "core/file_bytes.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/platform.hpp"

namespace velk::core {

Result<std::string, std::string> read_file_bytes(const std::filesystem::path& path) {
    // Cleared first so a leftover errno is not reported; if fopen fails without setting it, ENOENT
    // is reported.
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) {
        return Unexpected(platform::error_text(errno != 0 ? errno : ENOENT));
    }
    std::string bytes;
    std::array<char, 64 * 1024> chunk{};
    errno = 0;
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
        bytes.append(chunk.data(), got);
        // A short read means end of file or an error, which ferror below tells apart; a file of
        // exactly 65536 bytes takes one more read that returns 0.
        if (got < chunk.size()) {
            break;
        }
    }
    // A folder opens but cannot be read: the read fails with "Is a directory".
    if (std::ferror(file.get())) {
        return Unexpected(platform::error_text(errno != 0 ? errno : EIO));
    }
    return bytes;
}

}  // namespace velk::core
