// File watching on ReadDirectoryChangesW: each watched folder (a watched file's own folder)
// has a thread that waits on its overlapped read and on the watcher's stop event, so a quiet
// tree costs no CPU at all.

#include "platform/file_watcher.hpp"

#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/watch_notices.hpp"
#include "platform/win32/file_links.hpp"
#include "platform/win32/long_path.hpp"
#include "platform/win32/system.hpp"
#include "platform/writer_probe.hpp"

namespace velk::platform {

namespace {

namespace fs = std::filesystem;

constexpr DWORD k_notify_filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                  FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

using win32::last_error_text;

// A file that was just written may still be held by its writer; its change is reported once
// nobody has it open for writing any more, so no reader sees it half-written.
void wait_until_written(const fs::path& path, HANDLE stop) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!held_open_for_writing(path) || WaitForSingleObject(stop, 50) == WAIT_OBJECT_0) {
            return;
        }
    }
}

using FileTime = fs::file_time_type;

// One watched folder: its entries as a whole (`shown`) and/or single files in it by name.
struct Watch {
    fs::path folder;
    std::optional<fs::path> shown;
    bool recursive = false;
    // The name the system gives each file, lower-cased -> the path as the caller gave it.
    std::map<std::wstring, fs::path> files;
    HANDLE directory = INVALID_HANDLE_VALUE;
    // Which folder the handle is open on, to tell when the path leads elsewhere.
    BY_HANDLE_FILE_INFORMATION identity{};
    std::atomic<bool> lost = false;
    std::thread thread;
};

std::wstring folded(std::wstring name) {
    CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
    return name;
}

HANDLE open_folder(const fs::path& folder, DWORD flags) {
    return CreateFileW(win32::system_name(folder).c_str(), FILE_LIST_DIRECTORY,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

bool same_file(const BY_HANDLE_FILE_INFORMATION& one, const BY_HANDLE_FILE_INFORMATION& other) {
    return one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

// The long name of the file at `path` as the system stores it: a name given with trailing dots
// or blanks, in another case, or in its short 8.3 form is reported under this one. A file that
// does not exist yet gets the name the system will make of the given one.
std::wstring system_file_name(const fs::path& path) {
    const win32::Handle file(CreateFileW(
        win32::system_name(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.get() != INVALID_HANDLE_VALUE) {
        if (const fs::path named = win32::final_path(file.get()); !named.empty()) {
            return named.filename().wstring();
        }
    }
    std::wstring name = path.filename().wstring();
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) {
        name.pop_back();
    }
    return name;
}

// The long form of a name a change record gives, which may be a short one.
std::optional<std::wstring> long_name_in(const fs::path& folder, const std::wstring& name) {
    const std::wstring full = win32::system_name(folder / name);
    const DWORD needed = GetLongPathNameW(full.c_str(), nullptr, 0);
    if (needed == 0) {
        return std::nullopt;
    }
    std::wstring long_name(needed, L'\0');
    const DWORD length = GetLongPathNameW(full.c_str(), long_name.data(), needed);
    if (length == 0 || length >= needed) {
        return std::nullopt;
    }
    long_name.resize(length);
    return fs::path(long_name).filename().wstring();
}

class DirectoryWatcher final : public FileWatcher {
public:
    DirectoryWatcher(HANDLE stop, Sink sink) : m_stop(stop), m_sink(std::move(sink)) {}

    ~DirectoryWatcher() override {
        SetEvent(m_stop);
        for (auto& [folder, watch] : m_watches) {
            if (watch->thread.joinable()) {
                watch->thread.join();
            }
            if (watch->directory != INVALID_HANDLE_VALUE) {
                CloseHandle(watch->directory);
            }
        }
        CloseHandle(m_stop);
    }

    Result<void, std::string> watch(const fs::path& path, bool recursive) override {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (error) {
            return Unexpected(error.message());
        }
        const bool folder = fs::is_directory(status);
        // A file's folder is taken from its absolute path: a bare name has an empty parent
        // path, which std::filesystem::absolute refuses.
        const fs::path full = fs::absolute(path, error);
        if (error) {
            return Unexpected(error.message());
        }
        const fs::path absolute = folder ? full : full.parent_path();
        const std::lock_guard lock(m_mutex);
        auto& entry = m_watches[folded(absolute.wstring())];
        if (!entry) {
            entry = std::make_unique<Watch>();
            entry->folder = absolute;
            entry->directory = open_folder(absolute, FILE_FLAG_OVERLAPPED);
            if (entry->directory == INVALID_HANDLE_VALUE) {
                const std::string failure = last_error_text();
                m_watches.erase(folded(absolute.wstring()));
                return Unexpected(failure);
            }
            GetFileInformationByHandle(entry->directory, &entry->identity);
        }
        // Settings are taken before the thread starts; later calls only add file names.
        if (folder) {
            entry->shown = path;
            entry->recursive = entry->recursive || recursive;
        } else {
            entry->files[folded(system_file_name(full))] = path;
        }
        if (!entry->thread.joinable()) {
            Watch* watch = entry.get();
            entry->thread = std::thread([this, watch] { run(*watch); });
        }
        return {};
    }

private:
    void run(Watch& watch) {
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        alignas(DWORD) std::array<std::byte, std::size_t{64} * 1024> buffer{};
        FileTime last_look = FileTime::clock::now();
        for (;;) {
            if (watch.lost && !wait_for_return(watch)) {
                break;
            }
            OVERLAPPED overlapped{};
            overlapped.hEvent = done;
            ResetEvent(done);
            BOOL recursive = FALSE;
            {
                const std::lock_guard lock(m_mutex);
                recursive = watch.recursive ? TRUE : FALSE;
            }
            if (!ReadDirectoryChangesW(watch.directory, buffer.data(),
                                       static_cast<DWORD>(buffer.size()), recursive,
                                       k_notify_filter, nullptr, &overlapped, nullptr)) {
                lose(watch);
                continue;
            }
            // A folder that is removed or moved away reports nothing of it to its own watch:
            // once a second the path is checked to lead to it still.
            const std::array<HANDLE, 2> waits = {m_stop, done};
            DWORD woken = WAIT_TIMEOUT;
            while (woken == WAIT_TIMEOUT && !watch.lost) {
                woken = WaitForMultipleObjects(2, waits.data(), FALSE,
                                               static_cast<DWORD>(k_return_check.count()));
                if (woken == WAIT_TIMEOUT && !still_there(watch)) {
                    watch.lost = true;
                }
            }
            if (woken != WAIT_OBJECT_0 + 1) {
                CancelIoEx(watch.directory, &overlapped);
                DWORD ignored = 0;
                GetOverlappedResult(watch.directory, &overlapped, &ignored, TRUE);
                if (woken == WAIT_TIMEOUT) {
                    lose(watch);
                    continue;
                }
                break;
            }
            DWORD got = 0;
            if (!GetOverlappedResult(watch.directory, &overlapped, &got, FALSE)) {
                lose(watch);
                continue;
            }
            const FileTime previous_look = last_look;
            last_look = FileTime::clock::now();
            if (got == 0) {
                // The system's buffer overflowed: what was written meanwhile is looked at again.
                m_sink(WatchError{std::string(k_missed_changes_text)});
                look_again(watch, previous_look - k_rescan_margin, FileEvent::Modified);
                continue;
            }
            deliver(watch, buffer.data());
        }
        CloseHandle(done);
    }

    bool still_there(const Watch& watch) {
        const win32::Handle now(open_folder(watch.folder, 0));
        BY_HANDLE_FILE_INFORMATION identity{};
        return now.get() != INVALID_HANDLE_VALUE &&
               GetFileInformationByHandle(now.get(), &identity) &&
               same_file(identity, watch.identity);
    }

    // The watched folder is gone: its handle is closed (so a removal can complete) and it is
    // looked for under its name.
    void lose(Watch& watch) {
        if (watch.directory != INVALID_HANDLE_VALUE) {
            CloseHandle(watch.directory);
            watch.directory = INVALID_HANDLE_VALUE;
        }
        watch.lost = true;
        m_sink(WatchError{root_gone_text(watch.shown.value_or(watch.folder))});
        bool every = true;
        {
            const std::lock_guard lock(m_mutex);
            for (const auto& [key, other] : m_watches) {
                every = every && other->lost;
            }
        }
        if (every) {
            m_sink(WatchError{std::string(k_nothing_left_text)});
        }
    }

    // Waits, a second at a time, for the folder to be back; false once the watcher stops.
    bool wait_for_return(Watch& watch) {
        for (;;) {
            if (WaitForSingleObject(m_stop, static_cast<DWORD>(k_return_check.count())) ==
                WAIT_OBJECT_0) {
                return false;
            }
            HANDLE directory = open_folder(watch.folder, FILE_FLAG_OVERLAPPED);
            if (directory == INVALID_HANDLE_VALUE) {
                continue;
            }
            watch.directory = directory;
            GetFileInformationByHandle(directory, &watch.identity);
            watch.lost = false;
            // Files may have been saved in it before this watch began again.
            look_again(watch, FileTime::min(), FileEvent::Created);
            return true;
        }
    }

    // Reports the watch's files written at `since` or later.
    void look_again(const Watch& watch, FileTime since, FileEvent::Kind kind) {
        std::optional<fs::path> shown;
        bool recursive_watch = false;
        std::vector<std::pair<fs::path, fs::path>> files;
        {
            const std::lock_guard lock(m_mutex);
            shown = watch.shown;
            recursive_watch = watch.recursive;
            for (const auto& [name, path] : watch.files) {
                files.emplace_back(watch.folder / name, path);
            }
        }
        if (shown) {
            announce_files(watch.folder, *shown, since, recursive_watch, kind);
        }
        for (const auto& [real, path] : files) {
            std::error_code error;
            if (fs::exists(real, error) && written_since(real, since)) {
                wait_until_written(real, m_stop);
                m_sink(FileEvent{kind, {path}});
            }
        }
    }

    void deliver(const Watch& watch, const std::byte* records) {
        for (;;) {
            const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(records);
            const std::wstring name(record->FileName, record->FileNameLength / sizeof(wchar_t));
            if (auto event = event_for(watch, record->Action, name)) {
                const bool created = event->kind == FileEvent::Created;
                const bool arrived = created || record->Action == FILE_ACTION_RENAMED_NEW_NAME;
                if (event->kind != FileEvent::Removed) {
                    wait_until_written(watch.folder / name, m_stop);
                }
                const fs::path shown = event->paths.front();
                FileEvent saved{FileEvent::Modified, event->paths};
                m_sink(std::move(*event));
                const DWORD attributes = GetFileAttributesW((watch.folder / name).c_str());
                const bool folder = attributes != INVALID_FILE_ATTRIBUTES &&
                                    (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                // The system may or may not report the first write of a new file; once its
                // writer is done, the file is saved either way.
                if (created && !folder) {
                    m_sink(std::move(saved));
                }
                // A folder moved in brings files that no change below the watch announced; a
                // link or junction is not entered, as its tree is not watched.
                if (arrived && folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                    recursive(watch)) {
                    announce_files(watch.folder / name, shown, FileTime::min(), true,
                                   FileEvent::Created);
                }
            }
            if (record->NextEntryOffset == 0) {
                return;
            }
            records += record->NextEntryOffset;
        }
    }

    bool recursive(const Watch& watch) {
        const std::lock_guard lock(m_mutex);
        return watch.shown && watch.recursive;
    }

    // Reports every file in `real` (shown as `shown`; below it too, with `recursive`) written
    // at `since` or later, each once its writer is done with it. Links and junctions are not
    // entered: their trees are not watched.
    void announce_files(const fs::path& real, const fs::path& shown, FileTime since, bool recursive,
                        FileEvent::Kind kind) {
        std::error_code error;
        for (fs::directory_iterator it(real, fs::directory_options::skip_permission_denied, error),
             end;
             !error && it != end && WaitForSingleObject(m_stop, 0) != WAIT_OBJECT_0;
             it.increment(error)) {
            const fs::path name = it->path().filename();
            const DWORD attributes = GetFileAttributesW(it->path().c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES ||
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                continue;
            }
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                if (recursive) {
                    announce_files(it->path(), shown / name, since, true, kind);
                }
                continue;
            }
            if (!written_since(it->path(), since)) {
                continue;
            }
            wait_until_written(it->path(), m_stop);
            m_sink(FileEvent{kind, {shown / name}});
        }
    }

    std::optional<FileEvent> event_for(const Watch& watch, DWORD action, const std::wstring& name) {
        FileEvent event;
        switch (action) {
            case FILE_ACTION_ADDED:
                event.kind = FileEvent::Created;
                break;
            case FILE_ACTION_MODIFIED:
            case FILE_ACTION_RENAMED_NEW_NAME:
                event.kind = FileEvent::Modified;
                break;
            case FILE_ACTION_REMOVED:
            case FILE_ACTION_RENAMED_OLD_NAME:
                event.kind = FileEvent::Removed;
                break;
            default:
                return std::nullopt;
        }
        const std::lock_guard lock(m_mutex);
        auto file = watch.files.find(folded(name));
        // Change records may give a file's short name.
        if (file == watch.files.end() && !watch.files.empty() &&
            name.find(L'~') != std::wstring::npos) {
            if (const auto long_name = long_name_in(watch.folder, name)) {
                file = watch.files.find(folded(*long_name));
            }
        }
        if (file != watch.files.end()) {
            event.paths.push_back(file->second);
        } else if (watch.shown && (watch.recursive || name.find(L'\\') == std::wstring::npos)) {
            event.paths.push_back(*watch.shown / name);
        } else {
            return std::nullopt;
        }
        return event;
    }

    HANDLE m_stop;
    Sink m_sink;
    std::mutex m_mutex;
    std::map<std::wstring, std::unique_ptr<Watch>> m_watches;
};

}  // namespace

Result<std::unique_ptr<FileWatcher>, std::string> FileWatcher::create(Sink sink) {
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stop == nullptr) {
        return Unexpected(last_error_text());
    }
    return std::unique_ptr<FileWatcher>(std::make_unique<DirectoryWatcher>(stop, std::move(sink)));
}

}  // namespace velk::platform
