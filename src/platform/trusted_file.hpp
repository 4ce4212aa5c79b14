#pragma once

// Reading a file whose content decides what a program trusts (a token that opens a gate, the
// endpoint every question goes to) so that what is judged is what is read: the folder is opened
// once, judged on its descriptor together with every folder above it, and the file is opened
// from that descriptor, judged on its own descriptor and read from it. A check by name followed
// by a read by name would let another user swap either in between.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "platform/path_access.hpp"

namespace velk::platform {

// Where a path that is not trusted stands on the way to the file.
enum class TrustedPlace : std::uint8_t {
    File,    // the file itself
    Folder,  // the folder that holds it
    Above,   // a folder above that one
};

// Why the file cannot be trusted: the path at fault, where it stands, and who else may change
// (or, for a secret, read) it. `unknown` holds the system's text when that could not be told.
struct Distrust {
    std::filesystem::path path;
    TrustedPlace place = TrustedPlace::File;
    PathAccess access;
    std::string unknown;
};

// A trusted read that gave no content.
struct TrustedReadFailure {
    // Set when the file or a folder on its way is not the user's own.
    std::optional<Distrust> distrust;
    // Otherwise why it could not be read: the system's text, or for what is not a regular file
    // "Is a directory" or "not a regular file", with `not_regular` set.
    std::string text;
    bool not_regular = false;
};

// The bytes of `folder / name` when the file, its folder and every folder above it up to `home`
// (when the folder lies inside it; else up to the root) are the user's own: owned by the user or
// the administrator, and writable by no one else. Write access counts through the group only
// when someone but the owner belongs to it, and through any entry of an access list. A folder
// above that others may write but only the owners of its entries may rename them (the sticky
// bit) holds the way safely. With `secret`, a file that others may read is not trusted either.
// Links are followed to their targets, which are judged where they lie. Absent when the folder or
// the file does not exist; a pipe or device is an error, never waited on.
Result<std::optional<std::string>, TrustedReadFailure> read_trusted_file(
    const std::filesystem::path& folder, const std::filesystem::path& name, bool secret,
    const std::optional<std::filesystem::path>& home);

// The distrust of `path` at `place` by what its access was found to be (or why it could not be
// told): another owner, or others who may write it, or for a `secret` read it. Absent when it is
// the user's own. Both systems' trusted reads judge every path by it.
std::optional<Distrust> distrust_of(const std::filesystem::path& path, TrustedPlace place,
                                    Result<PathAccess, std::string> access, bool secret);

// The command, for the user's shell, that makes `path` the user's own and ends what `access`
// reports of it at `place`: a change of owner, of mode or of its access list. The path is quoted
// so that the text can be pasted as it stands.
std::string privacy_fix(const std::filesystem::path& path, TrustedPlace place,
                        const PathAccess& access);

}  // namespace velk::platform
