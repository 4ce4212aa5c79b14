#include "cli/markers/file_blocks.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>

#include "platform/error_text.hpp"

namespace velk::cli {

namespace {

std::uint64_t mixed(std::uint64_t value) {
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ULL;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

std::string read_failure() {
    return platform::error_text(errno != 0 ? errno : EIO);
}

}  // namespace

Result<void, std::string> read_in_blocks(const std::filesystem::path& path,
                                         const std::function<void(std::string_view)>& each) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Unexpected(platform::error_text(errno != 0 ? errno : ENOENT));
    }
    const auto block = std::make_unique<char[]>(k_block_size);
    for (;;) {
        errno = 0;
        in.read(block.get(), static_cast<std::streamsize>(k_block_size));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (in.bad()) {
            return Unexpected(read_failure());
        }
        if (got > 0) {
            each(std::string_view(block.get(), got));
        }
        if (in.eof()) {
            return {};
        }
        if (!in) {
            // A folder opens and then fails its first read.
            return Unexpected(read_failure());
        }
    }
}

ContentHash::ContentHash() {
    m_pending.reserve(k_block_size);
}

void ContentHash::absorb(std::string_view block) {
    m_state = mixed(m_state ^ std::hash<std::string_view>{}(block)) + 0x9e3779b97f4a7c15ULL;
}

void ContentHash::feed(std::string_view bytes) {
    m_size += bytes.size();
    while (!bytes.empty()) {
        // Whole blocks, as a file is read, are hashed where they lie.
        if (m_pending.empty() && bytes.size() >= k_block_size) {
            absorb(bytes.substr(0, k_block_size));
            bytes.remove_prefix(k_block_size);
            continue;
        }
        const std::size_t taken = std::min(k_block_size - m_pending.size(), bytes.size());
        m_pending.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (m_pending.size() == k_block_size) {
            absorb(m_pending);
            m_pending.clear();
        }
    }
}

std::uint64_t ContentHash::value() const {
    return mixed(mixed(m_state ^ std::hash<std::string_view>{}(m_pending)) ^ m_size);
}

Result<std::uint64_t, std::string> hash_of_file(const std::filesystem::path& path) {
    ContentHash hash;
    if (auto read = read_in_blocks(path, [&](std::string_view block) { hash.feed(block); });
        !read) {
        return Unexpected(read.error());
    }
    return hash.value();
}

}  // namespace velk::cli
