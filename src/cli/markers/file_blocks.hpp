#pragma once

// Reading a file of any size in blocks of one fixed size, and the hash that tells one content
// from another without holding either: what marker answering needs so that its memory does not
// grow with the file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velk::cli {

// The size of the blocks a file is read in.
inline constexpr std::size_t k_block_size = std::size_t{256} * 1024;

// Hands every byte of the file to `each`, in order, in blocks of `k_block_size` (the last one
// shorter; none for an empty file). Fails with the system's reason.
Result<void, std::string> read_in_blocks(const std::filesystem::path& path,
                                         const std::function<void(std::string_view)>& each);

// A 64-bit hash of bytes that arrive in pieces cut anywhere: the same bytes give the same
// value however they were cut. Not made to resist a chosen collision: it tells versions of a
// file apart together with the file's stamp.
class ContentHash {
public:
    ContentHash();

    void feed(std::string_view bytes);
    // The hash of everything fed so far; feeding may go on.
    std::uint64_t value() const;

private:
    void absorb(std::string_view block);

    std::string m_pending;
    std::uint64_t m_state = 0;
    std::uint64_t m_size = 0;
};

// The ContentHash of the file's bytes; fails with the system's reason.
Result<std::uint64_t, std::string> hash_of_file(const std::filesystem::path& path);

}  // namespace velk::cli
