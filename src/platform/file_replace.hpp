#pragma once

// Replacing a file's content so that no reader ever sees it half-written and no old byte is
// lost.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
// go to a temporary file in the same folder (made readable by the user alone, then given the
// old file's owner, group, permissions and access list), which is then renamed over the old
// one, so that no reader ever sees a half-written file. The file is written in place instead
// (its new content staged first, a copy of its old bytes kept until the new ones are flushed)
// where a new file would not be the same file to its users: a device, a pipe, a terminal or an
// open file's link, a file with a second hard link, a file whose owner or group a new file
// could not keep, a writable file in a folder where no file can be made, or a file in a folder
// that keeps every entry made in it (append-only or immutable). A link stays a link (its target
// is replaced, or created when missing); a replaced file keeps its permission bits and owner; a
// file the caller may not write is not replaced. A file that an interrupted write in place left
// a copy of (see interrupted_copies) is not written: the refusal names the copy and says how to
// settle it. What writers of this host that no longer run left beside the file and that can be
// no whole version of it is removed. Returns the stamp of the file as it stands afterwards.
Result<FileStamp, ReplaceError> replace_file_content(const std::filesystem::path& link_or_file,
                                                     std::string_view content,
                                                     const ReplaceOptions& options);

// Receives the new content in pieces, in order.
class ContentSink {
public:
    virtual ~ContentSink() = default;
    virtual Result<void, std::string> write(std::string_view bytes) = 0;
};
// Writes the whole new content into the sink. Called once, while the file at the path still
// holds its old bytes (a write in place stages the content first and copies it over the old
// bytes afterwards), so a producer may stream the old file by its path. A failure's text is
// returned as the ReplaceError's text and nothing is replaced.
using ContentProducer = std::function<Result<void, std::string>(ContentSink&)>;
// replace_file_content with content of any size: memory does not grow with it.
Result<FileStamp, ReplaceError> replace_file_content(const std::filesystem::path& link_or_file,
                                                     const ContentProducer& produce,
                                                     const ReplaceOptions& options);

// The copies of the old content of `link_or_file` (links followed) that writes in place
// interrupted on this host left, and whose bytes differ from the file's: until the user
// settles them, maybe the only whole version of the file, and every replacement of it is
// refused, naming them. None when there are none or the file cannot be reached.
std::vector<std::filesystem::path> interrupted_copies(const std::filesystem::path& link_or_file);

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
