#pragma once

// Where a file went when the system moved it aside under a name of its own choosing (as
// ReplaceFileW does with the file it replaces, and may leave it so when it fails).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/files.hpp"

namespace velk::platform::win32 {

// The entry of `folder`, itself no link, that is the file `file` stamps (its volume and file
// id); absent when none is.
std::optional<std::filesystem::path> entry_of(const std::filesystem::path& folder,
                                              const FileStamp& file);

// What became of a replacement that ReplaceFileW failed with ERROR_UNABLE_TO_MOVE_REPLACEMENT_2,
// which leaves the old file moved aside under a name of the system's choosing and the new one
// under its temporary name: nothing at the file's own name.
struct SettledReplacement {
    enum Outcome {
        Replaced,  // the new file took the name after all; the old one is gone
        Restored,  // the old file has its name back; the new one is still the temporary file
        BothKept,  // neither could take the name: `text` says where each of them is
    };
    Outcome outcome = BothKept;
    std::string text;
};

// Settles that state for the file `path`, whose stamp before the replacement was `old`, and its
// new content `temporary`: `move_new_into_place` is tried first (true when the temporary file
// took the name), then the old file is put back. Nothing is removed but the old file once the
// new one has its name.
SettledReplacement settle_unmoved_replacement(const std::filesystem::path& temporary,
                                              const std::filesystem::path& path,
                                              const std::optional<FileStamp>& old,
                                              const std::function<bool()>& move_new_into_place);

}  // namespace velk::platform::win32
