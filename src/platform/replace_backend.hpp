#pragma once

// What a careful replacement asks of the system it runs on. The order of its steps (follow the
// links, choose a rename or a write in place, write a temporary file, keep the file's identity,
// take the last look, move the new file into place or give it back, remove what earlier runs
// left) is written once, in file_replace.cpp, over this interface; each system implements it in
// a small back-end (posix/replace_backend.cpp, win32/replace_backend.cpp), and tests/support has
// a fake one that fails any step or brings a writer after it.
//
// A back-end only does what it is asked, one system call's worth at a time; it decides nothing
// about the order, and it tells with each failure what the order may do next (`SystemFailure`).
// Paths it is given are the ones it returned from `resolve` or names made beside them.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/file_replace.hpp"
#include "platform/files.hpp"

namespace velk::platform::detail {

// Why a step failed, and what the replacement may still do.
struct SystemFailure {
    enum class Then {
        GiveUp,         // the replacement fails with `text`
        WriteInPlace,   // a new file cannot take the old one's place (a folder closed to new
                        // files, an owner that cannot be given away, a file mounted on its own,
                        // another file system, a holder that lets the file be written but not
                        // renamed); the old file itself may still be written where it is
        KeepTemporary,  // the old file is gone and the new content is only under the temporary
                        // name: it must stay there, and `text` says where it is
    };
    std::string text;  // the system's own text, naming paths where it helps
    Then then = Then::GiveUp;
};

template <typename T>
using SystemResult = Result<T, SystemFailure>;

// Where a write to a path lands, as `resolve` finds it.
struct ReplaceTarget {
    enum Kind {
        InPlace,  // something a new file cannot stand in for: a device, a pipe, a terminal, the
                  // process file system's link to an open file
        Replace,  // an existing regular file
        Create,   // nothing yet: the new file is made (a dangling link's target included)
    };
    Kind kind = Create;
    // The file itself, links resolved (for InPlace, the path as given).
    std::filesystem::path path;
    // Names the file has (hard links); a new file would split from the others.
    std::uint64_t links = 1;
    // The file's folder keeps every entry it is given (append-only or immutable): nothing made
    // there can be removed again, so nothing but the file itself is written there.
    bool folder_keeps_entries = false;
};

// What permissions and identity a new file takes. It is created readable by the user alone
// (unless `Fresh` with nothing replaced, which has nothing to keep from anyone) and gets the
// rest afterwards, in this order: the owner and group of the file replaced, then the
// permission bits, then the access list and the other attributes, so that nobody the old file
// kept out can open the new one on the way.
struct NewFileLooks {
    enum Kind {
        Fresh,      // the system's default permissions for a new file of the user's
        OwnerOnly,  // readable and writable by the user alone, whatever the old file was
        CopyOf,     // the permissions of `copied` (a copy the user makes of a file)
        SameAs,     // the permissions of `replaced`, its access list included
    };
    Kind kind = Fresh;
    std::filesystem::path copied;
    // The file the new one replaces: its owner, group and the user's own attributes go with
    // the new file whatever the kind.
    std::optional<std::filesystem::path> replaced;
};

// A new file being written: a temporary file before its rename, or the staged content of a
// write in place. It is a content sink, so a producer writes into it piece by piece.
class NewFile : public ContentSink {
public:
    // Closes the file if still open; the file stays (the order removes it by name).
    ~NewFile() override = default;
    // Flushes the file to the disk and closes it; its stamp as it then stands (a rename keeps
    // it). A failure leaves the file for the caller to remove.
    virtual SystemResult<FileStamp> finish() = 0;
};

// A file that is written where it stands, opened by `open_in_place`.
class InPlaceFile {
public:
    virtual ~InPlaceFile() = default;
    // A file on a disk, with content that a half-done write would spoil; else a device, a pipe
    // or a terminal, which is written as a stream.
    virtual bool regular() = 0;
    // True when the file holds no byte, so that there is nothing to keep.
    virtual bool empty() = 0;
    // Copies the file's bytes into `copy`, a new file readable by the user alone (it must not
    // exist yet), flushed to the disk. Fails with the system's text; a `copy` left half made is
    // removed.
    virtual Result<void, std::string> save_to(const std::filesystem::path& copy) = 0;
    // Cuts the file to nothing and goes back to its start.
    virtual Result<void, std::string> truncate() = 0;
    // Writes every byte of `source` at the current position: the staged new content, or a
    // safety copy put back.
    virtual Result<void, std::string> append_from(const std::filesystem::path& source) = 0;
    // Writes `bytes` at the current position.
    virtual Result<void, std::string> write(std::string_view bytes) = 0;
    // Flushes what was written to the disk.
    virtual Result<void, std::string> flush() = 0;
    // The file's stamp as it stands now.
    virtual Result<FileStamp, std::string> stamp() = 0;
    // Closes the file. A failure matters only for a stream: a regular file was flushed before.
    virtual Result<void, std::string> close() = 0;
};

// Who writes to a file, watched from before the last look to the move into place.
class WriterWatch {
public:
    virtual ~WriterWatch() = default;
    // Another program holds the file open for writing now.
    virtual bool writing() = 0;
    // The file now named `name` is the file watched, and no writer has come to it since the
    // watch began: nothing was written into it that the replacement would lose.
    virtual bool kept_alone(const std::filesystem::path& name) = 0;
};

// A file's entry in a folder, as cleanup sees it.
struct FolderEntry {
    std::filesystem::path path;
    // A regular file (no link) owned by the user and readable by the user alone: the only kind
    // of file a replacement ever leaves, and the only kind it removes.
    bool own_private_file = false;
};

class ReplaceBackend {
public:
    virtual ~ReplaceBackend() = default;

    // --- Reaching the file -------------------------------------------------------------------

    // Follows the links of `given` to the file a write lands in and refuses, with the
    // ReplaceError's `refused` set, what the options forbid; a file the user may not write
    // fails with the system's text (a rename must not get past the file's own protection).
    virtual Result<ReplaceTarget, ReplaceError> resolve(const std::filesystem::path& given,
                                                        const ReplaceOptions& options) = 0;
    // Opens the existing `path` to be written where it stands; `resolved` when it names the
    // file itself (a link put there since is not followed). Refuses, as `resolve` does, what is
    // not a regular file where `options` require one; a file written for the user alone loses
    // the access others had through its other names.
    virtual Result<std::unique_ptr<InPlaceFile>, ReplaceError> open_in_place(
        const std::filesystem::path& path, bool resolved, const ReplaceOptions& options) = 0;

    // --- New files ---------------------------------------------------------------------------

    // Creates the new file `path` (which must not exist) and gives it `looks` in the order told
    // there. Fails with WriteInPlace where the folder takes no new file or the identity cannot
    // be kept; nothing is left at `path` on a failure.
    virtual SystemResult<std::unique_ptr<NewFile>> create(const std::filesystem::path& path,
                                                          const NewFileLooks& looks) = 0;
    // Removes the file `path` if it is there; quietly, since there is nothing left to do.
    virtual void remove(const std::filesystem::path& path) = 0;
    // The stamp of the file at `path`, links followed; absent when it cannot be read.
    virtual std::optional<FileStamp> stamp(const std::filesystem::path& path) = 0;
    // Writes every byte of the file `path` (links followed) into `sink`, piece by piece. A
    // failure of the sink is returned as it is; `missing` tells a file that is not there.
    struct ReadFailure {
        std::string text;
        bool missing = false;
    };
    virtual Result<void, ReadFailure> read_into(const std::filesystem::path& path,
                                                ContentSink& sink) = 0;
    // True when the two files hold the same bytes; read piece by piece.
    virtual Result<bool, std::string> same_content(const std::filesystem::path& a,
                                                   const std::filesystem::path& b) = 0;

    // --- The last moment ---------------------------------------------------------------------

    // Starts watching the existing file `path` for writers. Fails with the system's text when
    // it cannot tell (the file cannot be opened for want of descriptors or memory); a file
    // whose writers cannot be known at all is watched as well as the system allows.
    virtual SystemResult<std::unique_ptr<WriterWatch>> watch_writers(
        const std::filesystem::path& path) = 0;
    // Trades the names of two existing files at once. False where the system or the file system
    // cannot; the caller moves instead.
    virtual SystemResult<bool> trade_names(const std::filesystem::path& a,
                                           const std::filesystem::path& b) = 0;
    // Puts the complete file `temporary` in the place of `path` (`exists` when a file is there),
    // replacing it whole; the file of a secret (`owner_only`) keeps its own access list. May
    // return a better stamp of the file than the temporary file had (a system that carries the
    // old file's attributes over).
    virtual SystemResult<std::optional<FileStamp>> move_into_place(
        const std::filesystem::path& temporary, const std::filesystem::path& path, bool exists,
        bool owner_only) = 0;

    // --- Leftovers of earlier runs ------------------------------------------------------------

    // The entries of `folder`; none when it cannot be read.
    virtual std::vector<FolderEntry> list(const std::filesystem::path& folder) = 0;
    // The longest name of one file the folder takes, in the units of a native name.
    virtual std::size_t name_max_in(const std::filesystem::path& folder) = 0;
    // The user's cache folder for velk's own files, with `make` made owner-only if missing;
    // absent when unknown, or missing and not made.
    virtual std::optional<std::filesystem::path> private_cache_folder(bool make) = 0;
    // This host's name, as the leftovers of writers on it are tagged with.
    virtual std::string host_name() = 0;
    // This process's id.
    virtual std::uint64_t process_id() = 0;
    // False only when no process with that id runs any more on this host.
    virtual bool process_may_run(std::uint64_t pid) = 0;
    // Random bits for the names of new files.
    virtual std::uint64_t random() = 0;
};

// What the back-end of every system answers alike, through the platform's portable calls.
class SystemBackendBase : public ReplaceBackend {
public:
    std::size_t name_max_in(const std::filesystem::path& folder) override;
    std::optional<std::filesystem::path> private_cache_folder(bool make) override;
    std::uint64_t process_id() override;
    bool process_may_run(std::uint64_t pid) override;
    std::uint64_t random() override;
};

// The back-end of the system the program runs on.
ReplaceBackend& system_backend();

// The replacement itself, over `backend`: what replace_file_content does. `copy_of` names
// the file whose permission bits the new one takes (copy_file_atomically), else a replaced file
// keeps its own.
Result<FileStamp, ReplaceError> replace_with(ReplaceBackend& backend,
                                             const std::filesystem::path& link_or_file,
                                             const ContentProducer& produce,
                                             const ReplaceOptions& options,
                                             const std::optional<std::filesystem::path>& copy_of);

}  // namespace velk::platform::detail
