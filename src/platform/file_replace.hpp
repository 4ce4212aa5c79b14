#pragma once

// Replacing a file's content so that no reader ever sees it half-written and no old byte is
// lost.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/files.hpp"

namespace velk::platform {

// How a replacement is made beyond its content.
struct ReplaceOptions {
    // The file is readable and writable by the user alone from its first byte.
    bool owner_only = false;
    // Once links are followed, the target is a regular file or nothing yet: a pipe, device,
    // socket or folder there is refused and nothing is written.
    bool regular_only = false;
    // The path itself must not be a symbolic link (nor a Windows reparse point); a link there is
    // refused and nothing is written.
    bool refuse_links = false;
    // The last look at the old file before its content is lost: called once the new content is
    // written and flushed, right before the rename (or, for a write in place, right before the
    // file is truncated). False leaves the file as it is.
    std::function<bool()> still_unchanged;
    // At that last look before a rename, another process holding the file open for writing
    // leaves it as it is too (`changed_meanwhile`): that writer would go on writing into the
    // replaced file, and what it wrote next would be lost.
    bool yield_to_writers = false;
    // Told the stamp the file will have once replaced, before anyone watching the file can see
    // the new content complete (before the rename, or before a write in place closes the file).
    std::function<void(const FileStamp&)> landing;
};

struct ReplaceError {
    bool changed_meanwhile = false;  // `still_unchanged` said no; nothing was written
    std::string text;  // why it failed: the operating system's error text, or the refusal's
    // Refused for what the target is (not a regular file where one is required, a link where
    // none is allowed, a link or file another user left in a shared sticky folder); nothing was
    // written, and `text` says why and names the path.
    bool refused = false;
};

// Replaces the content of `link_or_file` the way a careful editor saves: where it can, the bytes
// go to a temporary file in the same folder (named within the system's limit, with this
// process's id), which is then renamed over the old one, so that no reader ever sees a
// half-written file; temporary files of writers that no longer run are then removed. The file
// is written in place instead (opened, truncated, written, flushed) where a new file would not
// be the same file to its users: a device, a pipe, a terminal or an open file's link, a file with
// a second hard link, a file whose owner or group a new file could not keep, or a writable file
// in a folder where no file can be made. A link stays a link (its target is replaced, or created
// when missing); a replaced file keeps its permission bits and owner; a file the caller may not
// write is not replaced. Returns the stamp of the file as it stands afterwards.
Result<FileStamp, ReplaceError> replace_file_content(const std::filesystem::path& link_or_file,
                                                     std::string_view content,
                                                     const ReplaceOptions& options);

// replace_file_content without the hooks. Fails with the operating system's error text.
Result<void, std::string> write_file_atomically(const std::filesystem::path& link_or_file,
                                                std::string_view content, bool owner_only);

// Adds `tail` to the end of the file: the old content followed by `tail` replaces it as
// replace_file_content does, with the old file's permissions, so an interrupted run leaves the
// old file whole. A link is followed and stays a link; a missing file
// is created (its folder is not). Fails with the operating system's error text.
Result<void, std::string> append_file_atomically(const std::filesystem::path& link_or_file,
                                                 std::string_view tail);

// Makes `to` an exact copy of `from`, content and permissions, replacing `to` whole (as
// write_file_atomically does). Fails with the operating system's error text.
Result<void, std::string> copy_file_atomically(const std::filesystem::path& from,
                                               const std::filesystem::path& to);

}  // namespace velk::platform
