// File watching on inotify: one descriptor, one thread blocked in poll() until the kernel has
// events or the watcher is stopped, so a quiet tree costs no CPU at all.

#include "platform/file_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/error_text.hpp"
#include "platform/watch_notices.hpp"
#include "platform/writer_probe.hpp"

namespace velk::platform {

namespace {

namespace fs = std::filesystem;

// Saves are reported once the writer has closed the file (never half-written) or renamed it
// into place; plain writes are not subscribed to. A creation counts only for a folder, which
// gets its own watch: a new file is still being written when it is created.
// A watched folder that is removed or moved away says so itself.
constexpr std::uint32_t k_folder_events = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE |
                                          IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF |
                                          IN_ONLYDIR;

using FileTime = fs::file_time_type;

// What one watch descriptor stands for: a folder whose entries are all of interest, and/or
// single files in it, each shown under the name the caller gave.
struct WatchedFolder {
    std::optional<fs::path> shown;
    bool recursive = false;
    std::map<std::string, fs::path> files;
};

// A path the caller asked to watch: a folder, or the folder of single files. While it is gone
// (`wd` absent) it is looked for every second, and watched again once it is back.
struct Root {
    fs::path real;
    fs::path shown;
    bool recursive = false;
    std::map<std::string, fs::path> files;  // for the folder of single files
    std::optional<int> wd;
};

// Folders of a tree that could not be watched, told to the sink as one notice per walk.
struct TreeFaults {
    std::size_t skipped = 0;
    std::string first;

    std::optional<WatchError> notice() const {
        if (skipped == 0) {
            return std::nullopt;
        }
        return WatchError{first + (skipped > 1
                                       ? " and " + std::to_string(skipped - 1) +
                                             " more folders (and what they hold) are not watched"
                                       : std::string(" is not watched"))};
    }
};

std::string add_watch_error(int error_number) {
    if (error_number == ENOSPC) {
        return "inotify watch limit reached (fs.inotify.max_user_watches)";
    }
    return error_text(error_number);
}

// True when some process has `entry`, a regular file that is no link, open for writing. Where
// no lease can be had the file is taken as written.
bool open_for_writing(const fs::directory_entry& entry) {
    std::error_code error;
    return entry.is_regular_file(error) && !entry.is_symlink(error) &&
           held_open_for_writing(entry.path());
}

class InotifyWatcher final : public FileWatcher {
public:
    InotifyWatcher(int inotify, int wake, Sink sink)
        : m_inotify(inotify), m_wake(wake), m_sink(std::move(sink)) {
        m_thread = std::thread([this] { run(); });
    }

    ~InotifyWatcher() override {
        const std::uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof(one));
        m_thread.join();
        ::close(m_inotify);
        ::close(m_wake);
    }

    Result<void, std::string> watch(const fs::path& path, bool recursive) override {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (error) {
            return Unexpected(error.message());
        }
        if (!fs::is_directory(status)) {
            return watch_file(path);
        }
        TreeFaults faults;
        std::vector<FileEvent> ignored;
        {
            const std::lock_guard lock(m_mutex);
            auto added = add_folder(path, path, recursive, std::nullopt, faults, ignored);
            if (!added) {
                return Unexpected(added.error());
            }
            m_roots.push_back(Root{path, path, recursive, {}, *added});
        }
        if (auto notice = faults.notice()) {
            m_sink(std::move(*notice));
        }
        return {};
    }

private:
    Result<void, std::string> watch_file(const fs::path& path) {
        // Watching the folder by the file's name survives the file being replaced; a link is
        // followed to the file that editors really write.
        std::error_code error;
        fs::path real = fs::canonical(path, error);
        if (error) {
            real = fs::absolute(path, error);
        }
        const fs::path folder = real.has_parent_path() ? real.parent_path() : fs::path(".");
        const std::lock_guard lock(m_mutex);
        const int wd = inotify_add_watch(m_inotify, folder.c_str(), k_folder_events);
        if (wd < 0) {
            return Unexpected(add_watch_error(errno));
        }
        m_folders[wd].files[real.filename().string()] = path;
        m_roots.push_back(Root{folder, folder, false, {{real.filename().string(), path}}, wd});
        return {};
    }

    // Adds `real` (shown as `shown`) and, when recursive, every folder below it (a folder
    // watched already keeps its watch); returns the watch of `real`. Folders of the tree that
    // cannot be added are counted in `faults`; only a failure on `real` itself fails the call.
    // With `announce`, the files inside written at that time or later are reported as created:
    // they may have been written before the folder's watch existed, or while changes were
    // missed. One that is still being written is left to its writer's close, which the watch
    // sees.
    Result<int, std::string> add_folder(const fs::path& real, const fs::path& shown, bool recursive,
                                        std::optional<FileTime> announce, TreeFaults& faults,
                                        std::vector<FileEvent>& found) {
        const int wd = inotify_add_watch(m_inotify, real.c_str(), k_folder_events);
        if (wd < 0) {
            return Unexpected(add_watch_error(errno));
        }
        WatchedFolder& folder = m_folders[wd];
        folder.shown = shown;
        folder.recursive = recursive;
        if (!recursive && !announce) {
            return wd;
        }
        std::error_code error;
        for (fs::directory_iterator it(real, fs::directory_options::skip_permission_denied, error),
             end;
             !error && it != end; it.increment(error)) {
            const fs::path name = it->path().filename();
            if (it->is_directory(error) && !it->is_symlink(error)) {
                if (!recursive) {
                    continue;
                }
                if (auto added =
                        add_folder(it->path(), shown / name, true, announce, faults, found);
                    !added && faults.skipped++ == 0) {
                    faults.first = added.error() + ": " + (shown / name).string();
                }
            } else if (announce && written_since(it->path(), *announce) && !open_for_writing(*it)) {
                found.push_back(FileEvent{FileEvent::Created, {shown / name}});
            }
        }
        return wd;
    }

    void run() {
        std::array<pollfd, 2> waits{pollfd{m_inotify, POLLIN, 0}, pollfd{m_wake, POLLIN, 0}};
        alignas(inotify_event) std::array<char, std::size_t{64} * 1024> buffer{};
        for (;;) {
            const int timeout = any_root_lost() ? static_cast<int>(k_return_check.count()) : -1;
            const int ready = ::poll(waits.data(), waits.size(), timeout);
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                m_sink(WatchError{error_text(errno)});
                return;
            }
            if (waits[1].revents != 0) {
                return;
            }
            // Looked for once a second, however busy the rest of the tree is.
            if (timeout > 0 && std::chrono::steady_clock::now() >= m_next_return_check) {
                m_next_return_check = std::chrono::steady_clock::now() + k_return_check;
                deliver(look_for_lost_roots());
            }
            if (ready == 0) {
                continue;
            }
            const ssize_t got = ::read(m_inotify, buffer.data(), buffer.size());
            if (got <= 0) {
                if (got < 0 && errno != EINTR && errno != EAGAIN) {
                    m_sink(WatchError{error_text(errno)});
                    return;
                }
                continue;
            }
            // What this batch holds was written before now; a batch that overflowed is made
            // up for from the look before it.
            const FileTime previous_look = m_last_look;
            m_last_look = FileTime::clock::now();
            std::vector<WatchNotice> notices;
            {
                const std::lock_guard lock(m_mutex);
                bool overflowed = false;
                for (ssize_t at = 0; at < got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                    overflowed = overflowed || (event->mask & IN_Q_OVERFLOW) != 0;
                    interpret(*event, notices);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
                if (overflowed) {
                    rescan(previous_look - k_rescan_margin, notices);
                }
            }
            deliver(std::move(notices));
        }
    }

    void deliver(std::vector<WatchNotice> notices) {
        for (WatchNotice& notice : notices) {
            m_sink(std::move(notice));
        }
    }

    // inotify's queue overflowed: the tree is listed again, folders made meanwhile get their
    // watch, and the files written since the last look are reported as saved.
    void rescan(FileTime since, std::vector<WatchNotice>& notices) {
        notices.emplace_back(WatchError{std::string(k_missed_changes_text)});
        for (Root& root : m_roots) {
            if (!root.wd) {
                continue;
            }
            if (root.files.empty()) {
                TreeFaults faults;
                std::vector<FileEvent> found;
                (void)add_folder(root.real, root.shown, root.recursive, since, faults, found);
                for (FileEvent& event : found) {
                    notices.emplace_back(FileEvent{FileEvent::Modified, std::move(event.paths)});
                }
                if (auto notice = faults.notice()) {
                    notices.emplace_back(std::move(*notice));
                }
                continue;
            }
            for (const auto& [name, shown] : root.files) {
                std::error_code error;
                if (fs::exists(root.real / name, error) && written_since(root.real / name, since)) {
                    notices.emplace_back(FileEvent{FileEvent::Modified, {shown}});
                }
            }
        }
    }

    bool any_root_lost() {
        const std::lock_guard lock(m_mutex);
        return std::any_of(m_roots.begin(), m_roots.end(),
                           [](const Root& root) { return !root.wd; });
    }

    // A watched root was removed or moved away: its watches go (a moved tree would report its
    // changes under names it no longer has) and it is looked for under its name.
    void lose_root(int wd, std::vector<WatchNotice>& notices) {
        bool lost = false;
        for (Root& root : m_roots) {
            if (root.wd != wd) {
                continue;
            }
            root.wd.reset();
            lost = true;
            notices.emplace_back(WatchError{root_gone_text(root.shown)});
            for (auto folder = m_folders.begin(); folder != m_folders.end();) {
                const bool inside =
                    folder->first == wd || (folder->second.shown && root.files.empty() &&
                                            is_within(*folder->second.shown, root.shown));
                if (inside) {
                    inotify_rm_watch(m_inotify, folder->first);
                    folder = m_folders.erase(folder);
                } else {
                    ++folder;
                }
            }
        }
        if (lost && std::none_of(m_roots.begin(), m_roots.end(),
                                 [](const Root& root) { return root.wd.has_value(); })) {
            notices.emplace_back(WatchError{std::string(k_nothing_left_text)});
        }
    }

    static bool is_within(const fs::path& path, const fs::path& folder) {
        const auto [end, unused] =
            std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
        return end == folder.end();
    }

    // Watches again each lost root that is back; what it holds may have been saved meanwhile.
    std::vector<WatchNotice> look_for_lost_roots() {
        std::vector<WatchNotice> notices;
        const std::lock_guard lock(m_mutex);
        for (Root& root : m_roots) {
            std::error_code error;
            if (root.wd || !fs::is_directory(root.real, error)) {
                continue;
            }
            TreeFaults faults;
            std::vector<FileEvent> found;
            if (root.files.empty()) {
                auto added = add_folder(root.real, root.shown, root.recursive, FileTime::min(),
                                        faults, found);
                if (!added) {
                    continue;
                }
                root.wd = *added;
            } else {
                const int wd = inotify_add_watch(m_inotify, root.real.c_str(), k_folder_events);
                if (wd < 0) {
                    continue;
                }
                root.wd = wd;
                m_folders[wd].files.insert(root.files.begin(), root.files.end());
                for (const auto& [name, shown] : root.files) {
                    if (fs::exists(root.real / name, error)) {
                        found.push_back(FileEvent{FileEvent::Created, {shown}});
                    }
                }
            }
            for (FileEvent& event : found) {
                notices.emplace_back(std::move(event));
            }
            if (auto notice = faults.notice()) {
                notices.emplace_back(std::move(*notice));
            }
        }
        return notices;
    }

    void interpret(const inotify_event& event, std::vector<WatchNotice>& notices) {
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            return;
        }
        if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
            lose_root(event.wd, notices);
            return;
        }
        const auto found = m_folders.find(event.wd);
        if (found == m_folders.end()) {
            return;
        }
        if ((event.mask & IN_IGNORED) != 0) {
            m_folders.erase(found);
            return;
        }
        if (event.len == 0) {
            return;
        }
        if ((event.mask & IN_CREATE) != 0 && (event.mask & IN_ISDIR) == 0) {
            return;
        }
        const std::string name(event.name);
        const WatchedFolder& folder = found->second;
        const FileEvent::Kind kind = (event.mask & IN_CREATE) != 0 ? FileEvent::Created
                                     : (event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0
                                         ? FileEvent::Modified
                                         : FileEvent::Removed;
        if (const auto file = folder.files.find(name); file != folder.files.end()) {
            notices.emplace_back(FileEvent{kind, {file->second}});
        }
        if (!folder.shown) {
            return;
        }
        const fs::path shown = *folder.shown / name;
        notices.emplace_back(FileEvent{kind, {shown}});
        const bool new_folder =
            (event.mask & IN_ISDIR) != 0 && (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
        if (new_folder && folder.recursive) {
            watch_new_folder(shown, notices);
        }
    }

    void watch_new_folder(const fs::path& shown, std::vector<WatchNotice>& notices) {
        TreeFaults faults;
        std::vector<FileEvent> found;
        if (auto added = add_folder(shown, shown, true, FileTime::min(), faults, found); !added) {
            notices.emplace_back(
                WatchError{added.error() + ": " + shown.string() + " is not watched"});
        }
        for (FileEvent& event : found) {
            notices.emplace_back(std::move(event));
        }
        if (auto notice = faults.notice()) {
            notices.emplace_back(std::move(*notice));
        }
    }

    const int m_inotify;
    const int m_wake;
    const Sink m_sink;
    std::mutex m_mutex;
    std::map<int, WatchedFolder> m_folders;
    std::vector<Root> m_roots;
    // When the thread last took the kernel's events (only the thread uses it).
    FileTime m_last_look = FileTime::clock::now();
    std::chrono::steady_clock::time_point m_next_return_check;
    std::thread m_thread;
};

}  // namespace

Result<std::unique_ptr<FileWatcher>, std::string> FileWatcher::create(Sink sink) {
    const int inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify < 0) {
        return Unexpected(add_watch_error(errno));
    }
    const int wake = eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        const int saved = errno;
        ::close(inotify);
        return Unexpected(error_text(saved));
    }
    return std::unique_ptr<FileWatcher>(new InotifyWatcher(inotify, wake, std::move(sink)));
}

}  // namespace velk::platform
