#pragma once

// The pieces of a careful replacement that every system shares: the names of the files a
// writer leaves beside the file it writes (its temporary file, its safety copy), their cleanup
// once the writer is gone, and the order of a write in place that keeps a copy of the old
// bytes until the new ones are safe. Each system supplies the primitives declared at the end.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/file_replace.hpp"

namespace velk::platform::detail {

using NativeName = std::filesystem::path::string_type;

// What a writer's file is for: the new content before its rename (".tmp"), or a copy of the
// old content while the file is written in place (".bak"), beside the file or in the cache
// folder.
enum class LeftoverKind { Temporary, SafetyCopy, CachedCopy };

// The start every such name of `file` shares: "." and the file's name (for a copy in the cache
// folder, a tag of the file's folder as well), cut at a character's start where a long name
// would make the whole name longer than the folder `in` takes.
NativeName leftover_prefix(const std::filesystem::path& file, LeftoverKind kind,
                           const std::filesystem::path& in);

// A new name in `folder` after `prefix`: this process's id, "-" and eight random hex digits.
std::filesystem::path writer_tagged_path(const std::filesystem::path& folder,
                                         const NativeName& prefix);

// The writer's process id in a name that follows `prefix`, or 0 when the name is not one of
// those.
std::uint64_t writer_of(const NativeName& name, const NativeName& prefix);

// A run killed before it cleaned up leaves its files behind, and they may hold a secret: the
// regular files in `folder` after `prefix` whose writer no longer runs are removed.
void remove_leftovers(const std::filesystem::path& folder, const NativeName& prefix);

// The safety copies of `file` left by writers that no longer run, beside it and in the cache
// folder, are removed: the file has been written whole since.
void remove_leftover_copies(const std::filesystem::path& file);

// One open file that is written in place, as each system reaches it.
class InPlaceFile {
public:
    virtual ~InPlaceFile() = default;
    // True when the file holds no byte, so that there is nothing to keep.
    virtual bool empty() = 0;
    // Copies the file's bytes into `copy`, a new file readable by the user alone (it must not
    // exist yet), flushed to the disk. Fails with the system's text; a `copy` left half made is
    // removed.
    virtual Result<void, std::string> save_to(const std::filesystem::path& copy) = 0;
    // Truncates the file and writes `bytes` from its start, flushed.
    virtual Result<void, std::string> overwrite(std::string_view bytes) = 0;
    // Truncates the file and writes the bytes of `copy` back from its start, flushed.
    virtual Result<void, std::string> restore_from(const std::filesystem::path& copy) = 0;
};

// Writes `content` over `file` (named `path`) in place without ever losing its old bytes: a copy
// of them is kept beside it, or in the cache folder where its folder takes no new file, before
// the first old byte goes; nothing is written when no copy can be made; a failed write puts
// the old bytes back; the copy goes once the new bytes are flushed. Signals that would end the
// process are held meanwhile (detail::HeldSignals). `still_unchanged` is asked last, right
// before the file is truncated.
Result<void, ReplaceError> overwrite_keeping_a_copy(InPlaceFile& file,
                                                    const std::filesystem::path& path,
                                                    std::string_view content,
                                                    const std::function<bool()>& still_unchanged);

}  // namespace velk::platform::detail
