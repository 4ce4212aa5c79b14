#include "platform/stream_bytes.hpp"

#include <array>
#include <cerrno>

#include "platform/error_text.hpp"

namespace velk::platform {

Result<std::string, std::string> read_stream_bytes(std::FILE* stream) {
    std::string bytes;
    std::array<char, std::size_t{64} * 1024> chunk{};
    errno = 0;
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), stream);
        bytes.append(chunk.data(), got);
        if (got < chunk.size()) {
            break;
        }
    }
    if (std::ferror(stream)) {
        return Unexpected(error_text(errno != 0 ? errno : EIO));
    }
    return bytes;
}

}  // namespace velk::platform
