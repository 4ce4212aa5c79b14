// File watching on ReadDirectoryChangesW: each watched folder (a watched file's own folder)
// has a thread that waits on its overlapped read and on the watcher's stop event, so a quiet
// tree costs no CPU at all.

#include "platform/file_watcher.hpp"

#include <windows.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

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

// One watched folder: its entries as a whole (`shown`) and/or single files in it by name.
struct Watch {
    fs::path folder;
    std::optional<fs::path> shown;
    bool recursive = false;
    std::map<std::wstring, fs::path> files;  // lower-cased name -> path as the caller gave it
    HANDLE directory = INVALID_HANDLE_VALUE;
    std::thread thread;
};

std::wstring folded(std::wstring name) {
    CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
    return name;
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
            CloseHandle(watch->directory);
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
            entry->directory = CreateFileW(
                absolute.c_str(), FILE_LIST_DIRECTORY,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
            if (entry->directory == INVALID_HANDLE_VALUE) {
                const std::string failure = last_error_text();
                m_watches.erase(folded(absolute.wstring()));
                return Unexpected(failure);
            }
        }
        // Settings are taken before the thread starts; later calls only add file names.
        if (folder) {
            entry->shown = path;
            entry->recursive = entry->recursive || recursive;
        } else {
            entry->files[folded(path.filename().wstring())] = path;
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
        for (;;) {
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
                m_sink(WatchError{last_error_text()});
                break;
            }
            const std::array<HANDLE, 2> waits = {m_stop, done};
            const DWORD woken = WaitForMultipleObjects(2, waits.data(), FALSE, INFINITE);
            if (woken != WAIT_OBJECT_0 + 1) {
                CancelIoEx(watch.directory, &overlapped);
                DWORD ignored = 0;
                GetOverlappedResult(watch.directory, &overlapped, &ignored, TRUE);
                break;
            }
            DWORD got = 0;
            if (!GetOverlappedResult(watch.directory, &overlapped, &got, FALSE)) {
                m_sink(WatchError{last_error_text()});
                break;
            }
            if (got == 0) {
                // The system's buffer overflowed: changes were missed.
                m_sink(WatchError{"too many changes at once: some were missed"});
                continue;
            }
            deliver(watch, buffer.data());
        }
        CloseHandle(done);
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
                    announce_files(watch.folder / name, shown);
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

    // Reports every file below `real` (shown as `shown`) as created, each once its writer is
    // done with it. Links and junctions are not entered: their trees are not watched.
    void announce_files(const fs::path& real, const fs::path& shown) {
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
                announce_files(it->path(), shown / name);
                continue;
            }
            wait_until_written(it->path(), m_stop);
            m_sink(FileEvent{FileEvent::Created, {shown / name}});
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
        if (const auto file = watch.files.find(folded(name)); file != watch.files.end()) {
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
