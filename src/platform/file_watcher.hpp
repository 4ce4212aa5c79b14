#pragma once

// Watching files and folders for changes.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace velk::platform {

// One change under a watched path. A file that is saved, or renamed into the watched place
// (the way many editors save), is `Modified` once its writer is done with it, never while it
// is half-written; a new file likewise counts once its writer is done, not at its creation.
// A new folder is `Created`, and so are the files found in a folder that appears in a
// recursive watch (written before its watch existed; one still being written counts once its
// writer is done).
struct FileEvent {
    enum Kind { Created, Modified, Removed };
    Kind kind = Modified;
    std::vector<std::filesystem::path> paths;
};

// A fault of the watcher while it runs (changes may have been missed, folders left out).
struct WatchError {
    std::string text;
};

using WatchNotice = std::variant<FileEvent, WatchError>;

// Watches files and folders and hands every notice to its sink, from a thread of its own, as
// the system reports it: nothing is polled.
class FileWatcher {
public:
    using Sink = std::function<void(WatchNotice)>;

    // Starts the watcher and its thread. Fails with the operating system's error text.
    static Result<std::unique_ptr<FileWatcher>, std::string> create(Sink sink);

    // Stops the thread; the sink is not called after this returns.
    virtual ~FileWatcher() = default;

    // Starts watching `path`. A file is watched by name, so it stays watched when it is replaced
    // by a rename; its events name `path` as given. A folder is watched for its direct entries,
    // or with `recursive` for its whole tree, folders made later included; its events name
    // `path` joined with the entries' names. Fails when `path` cannot be watched at all; folders
    // of a tree that cannot be watched (the system's limit reached) are reported to the sink and
    // the rest is watched.
    virtual Result<void, std::string> watch(const std::filesystem::path& path, bool recursive) = 0;
};

}  // namespace velk::platform
