#pragma once

// Reading files and telling one version of a file from another.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velk::platform {

// A path from its UTF-8 text (on Windows the narrow path constructor would read the bytes in
// another code page).
std::filesystem::path path_from_utf8(std::string_view text);

// std::fopen for a UTF-8 file name; on failure null with errno set.
std::FILE* open_file(const std::string& utf8_path, const char* mode);

// Every byte of the file. Fails with the operating system's text (a folder: "Is a directory").
Result<std::string, std::string> read_file_bytes(const std::filesystem::path& path);

// Every byte of the file, read only when it is a regular file: it is opened without waiting for
// a writer (a pipe never holds the read up) and, unless `follow_links`, without following a
// link at the path. A link, pipe, device or folder there is an error whose text says what it is
// and names the path; other failures give the operating system's text.
Result<std::string, std::string> read_regular_file(const std::filesystem::path& path,
                                                   bool follow_links);

// What tells one version of a file from another: a save by rename makes a new file, a save in
// place a new size or modification time.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t file_id = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;  // nanoseconds since the epoch

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file `path` names, links followed; absent when it cannot be read.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// The longest name of one file the folder takes, in the units of a native name.
std::size_t name_max_in(const std::filesystem::path& folder);

}  // namespace velk::platform
