#pragma once

// The files a writer leaves beside the file it writes (its temporary file, its safety copy) or
// in the cache folder: their names, their cleanup once the writer is gone, and the order of a
// write in place that keeps a copy of the old bytes until the new ones are safe.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/file_replace.hpp"
#include "platform/replace_backend.hpp"

namespace velk::platform::detail {

using NativeName = std::filesystem::path::string_type;

// What a writer's file is for: the new content before it takes the file's place, or a copy of
// the old content while the file is written in place.
enum class LeftoverKind { Temporary, SafetyCopy };

// Where it is: beside the file, or in the cache folder.
enum class LeftoverPlace { Beside, Cache };

// A new name for a leftover of `file` in `folder`: "." and the file's name (cut at a
// character's start to fit the folder's limit), ".velk-tmp-" or ".velk-bak-", a hash of the
// whole name (in the cache folder, of the file's folder too), a tag of this host, this
// process's id and a random part, each after "-". Two files never share one, whatever the
// length of their names, and no user writes one by chance.
std::filesystem::path leftover_path(ReplaceBackend& backend, const std::filesystem::path& file,
                                    LeftoverKind kind, LeftoverPlace place,
                                    const std::filesystem::path& folder);

// What a name tells of the writer that left it.
struct LeftoverWriter {
    std::uint32_t host = 0;  // the tag of the writer's host
    std::uint64_t pid = 0;
};

// The writer of `name`, an entry of `folder`, when it is a leftover of exactly that form for
// `file`, kind and place.
std::optional<LeftoverWriter> leftover_writer(ReplaceBackend& backend,
                                              const std::filesystem::path& file, LeftoverKind kind,
                                              LeftoverPlace place,
                                              const std::filesystem::path& folder,
                                              const NativeName& name);

// The tag of a host's name in leftover names.
std::uint32_t host_tag(const std::string& host_name);

// The safety copies of `file` left by writers of this host that no longer run and whose bytes
// differ from the file's: the old content of a write in place that was interrupted, maybe its
// only whole version. With `remove_settled`, copies that equal the file are removed (the write
// ended, or its old content was put back), as are the temporary files such writers left while
// the file they were to replace is there; nothing else is ever touched.
std::vector<std::filesystem::path> interrupted_copies_of(ReplaceBackend& backend,
                                                         const std::filesystem::path& file,
                                                         bool remove_settled);

// What a replacement tells the user when an interrupted copy of `file` stands in the way.
ReplaceError interrupted_refusal(const std::filesystem::path& file,
                                 const std::vector<std::filesystem::path>& copies);

// Writes the bytes of `staged` over `file` (named `path`) in place without ever losing its old
// bytes: a copy of them is kept beside it (unless `nothing_beside`), or in the cache folder,
// before the first old byte goes; nothing is written when no copy can be made; a failed write
// puts the old bytes back; the copy goes once the new bytes are flushed. Signals that would end
// the process take effect only once the file is whole again. `still_unchanged` is asked last,
// right before the file is truncated.
Result<void, ReplaceError> overwrite_keeping_a_copy(ReplaceBackend& backend, InPlaceFile& file,
                                                    const std::filesystem::path& path,
                                                    const std::filesystem::path& staged,
                                                    bool nothing_beside,
                                                    const std::function<bool()>& still_unchanged);

// How a path is shown in a message.
std::string shown(const std::filesystem::path& path);

// The folder a file lives in, as a path that names it.
std::filesystem::path folder_of(const std::filesystem::path& path);

}  // namespace velk::platform::detail
