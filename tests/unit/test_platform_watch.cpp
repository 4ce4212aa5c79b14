#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/file_replace.hpp"
#include "platform/file_watcher.hpp"
#include "support/temp_dir.hpp"

namespace velk::platform {
namespace {

namespace fs = std::filesystem;

// Collects what a watcher reports and lets the test wait for a given notice.
class Notices {
public:
    FileWatcher::Sink sink() {
        return [this](WatchNotice notice) {
            const std::lock_guard lock(m_mutex);
            m_notices.push_back(std::move(notice));
            m_changed.notify_all();
        };
    }

    // True once an event of `kind` names `path`; waits up to thirty seconds (the Windows
    // watcher gives a file that its writer holds a few seconds before it goes on).
    bool wait_for(FileEvent::Kind kind, const fs::path& path) { return wait_for_any({kind}, path); }

    // True once `path` counts as saved: a file found in a folder that appeared is reported as
    // created, one made after its folder's watch as modified.
    bool wait_for_saved(const fs::path& path) {
        return wait_for_any({FileEvent::Created, FileEvent::Modified}, path);
    }

    // True when any event so far names `path`.
    bool named(const fs::path& path) {
        const std::lock_guard lock(m_mutex);
        return any_names({FileEvent::Created, FileEvent::Modified, FileEvent::Removed}, path);
    }

    void clear() {
        const std::lock_guard lock(m_mutex);
        m_notices.clear();
    }

private:
    bool wait_for_any(const std::vector<FileEvent::Kind>& kinds, const fs::path& path) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30),
                                  [&] { return any_names(kinds, path); });
    }

    bool any_names(const std::vector<FileEvent::Kind>& kinds, const fs::path& path) const {
        return std::any_of(m_notices.begin(), m_notices.end(), [&](const WatchNotice& notice) {
            const auto* event = std::get_if<FileEvent>(&notice);
            return event != nullptr &&
                   std::find(kinds.begin(), kinds.end(), event->kind) != kinds.end() &&
                   std::find(event->paths.begin(), event->paths.end(), path) != event->paths.end();
        });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<WatchNotice> m_notices;
};

class PlatformWatch : public ::testing::Test {
protected:
    const test::TempDir m_temp;
    const fs::path m_dir = m_temp.path();
};

TEST_F(PlatformWatch, AFileStaysWatchedWhenItIsReplacedByARename) {
    const fs::path file = m_dir / "a.py";
    std::ofstream(file) << "one\n";
    Notices notices;
    auto watcher = FileWatcher::create(notices.sink());
    ASSERT_TRUE(watcher);
    ASSERT_TRUE((*watcher)->watch(file, false));

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(write_file_atomically(file, "round " + std::to_string(round), false));
        EXPECT_TRUE(notices.wait_for(FileEvent::Modified, file)) << round;
        notices.clear();
    }
    std::ofstream(file, std::ios::app) << "saved in place\n";
    EXPECT_TRUE(notices.wait_for(FileEvent::Modified, file));
}

TEST_F(PlatformWatch, ABareFileNameIsWatchedInTheCurrentFolder) {
    std::ofstream(m_dir / "notes.sh") << "one\n";
    const fs::path before = fs::current_path();
    fs::current_path(m_dir);
    Notices notices;
    auto watcher = FileWatcher::create(notices.sink());
    ASSERT_TRUE(watcher);
    const auto watched = (*watcher)->watch("notes.sh", false);
    if (watched) {
        EXPECT_TRUE(write_file_atomically("notes.sh", "two\n", false));
        EXPECT_TRUE(notices.wait_for(FileEvent::Modified, "notes.sh"));
    }
    watcher->reset();
    fs::current_path(before);
    EXPECT_TRUE(watched) << watched.error();
}

TEST_F(PlatformWatch, ARecursiveWatchSeesFoldersMadeAfterTheStart) {
    fs::create_directories(m_dir / "old");
    Notices notices;
    auto watcher = FileWatcher::create(notices.sink());
    ASSERT_TRUE(watcher);
    ASSERT_TRUE((*watcher)->watch(m_dir, true));

    std::ofstream(m_dir / "old" / "x.sh") << "x\n";
    EXPECT_TRUE(notices.wait_for(FileEvent::Modified, m_dir / "old" / "x.sh"));
    fs::create_directories(m_dir / "new" / "deeper");
    std::ofstream(m_dir / "new" / "deeper" / "y.sh") << "y\n";
    EXPECT_TRUE(notices.wait_for_saved(m_dir / "new" / "deeper" / "y.sh"));
    std::ofstream(m_dir / "new" / "deeper" / "y.sh") << "saved again\n";
    EXPECT_TRUE(notices.wait_for(FileEvent::Modified, m_dir / "new" / "deeper" / "y.sh"));
}

// A folder moved in is one change of the watched folder; the files it brings, at any depth,
// count as created.
TEST_F(PlatformWatch, TheFilesOfAFolderMovedIntoARecursiveWatchCountAsCreated) {
    fs::create_directories(m_dir / "outside" / "moved" / "deeper");
    std::ofstream(m_dir / "outside" / "moved" / "a.sh") << "a\n";
    std::ofstream(m_dir / "outside" / "moved" / "deeper" / "b.sh") << "b\n";
    fs::create_directories(m_dir / "tree");
    Notices notices;
    auto watcher = FileWatcher::create(notices.sink());
    ASSERT_TRUE(watcher);
    ASSERT_TRUE((*watcher)->watch(m_dir / "tree", true));

    fs::rename(m_dir / "outside" / "moved", m_dir / "tree" / "moved");
    EXPECT_TRUE(notices.wait_for(FileEvent::Created, m_dir / "tree" / "moved" / "a.sh"));
    EXPECT_TRUE(notices.wait_for(FileEvent::Created, m_dir / "tree" / "moved" / "deeper" / "b.sh"));
}

// The Windows watcher reports a file that its writer keeps open once it has waited a few
// seconds for it; inotify tells the writer's close itself.
#ifndef _WIN32
// Writes the first part of a file and keeps it open; `finish` writes the rest and closes it.
class HeldWriter {
public:
    explicit HeldWriter(const fs::path& path) : m_out(path, std::ios::binary) {
        m_out << "# first part\n" << std::flush;
    }
    void finish() {
        m_out << "# the rest\n";
        m_out.close();
    }

private:
    std::ofstream m_out;
};

TEST_F(PlatformWatch, ANewFileCountsOnlyOnceItsWriterHasClosedIt) {
    Notices notices;
    auto watcher = FileWatcher::create(notices.sink());
    ASSERT_TRUE(watcher);
    ASSERT_TRUE((*watcher)->watch(m_dir, false));

    const fs::path held = m_dir / "held.sh";
    HeldWriter writer(held);
    // Notices come in order: once a later file's save is in, the held file's would have been.
    std::ofstream(m_dir / "later.sh") << "later\n";
    ASSERT_TRUE(notices.wait_for(FileEvent::Modified, m_dir / "later.sh"));
    EXPECT_FALSE(notices.named(held));
    writer.finish();
    EXPECT_TRUE(notices.wait_for(FileEvent::Modified, held));
}

TEST_F(PlatformWatch, AFileStillOpenInAFolderMovedIntoARecursiveWatchCountsOnceClosed) {
    fs::create_directories(m_dir / "outside" / "new");
    fs::create_directories(m_dir / "tree");
    Notices notices;
    auto watcher = FileWatcher::create(notices.sink());
    ASSERT_TRUE(watcher);
    ASSERT_TRUE((*watcher)->watch(m_dir / "tree", true));

    HeldWriter writer(m_dir / "outside" / "new" / "held.sh");
    std::ofstream(m_dir / "outside" / "new" / "closed.sh") << "closed\n";
    fs::rename(m_dir / "outside" / "new", m_dir / "tree" / "new");
    const fs::path held = m_dir / "tree" / "new" / "held.sh";
    // The file already closed counts at once, found with the folder; the open one does not.
    ASSERT_TRUE(notices.wait_for_saved(m_dir / "tree" / "new" / "closed.sh"));
    std::ofstream(m_dir / "tree" / "later.sh") << "later\n";
    ASSERT_TRUE(notices.wait_for(FileEvent::Modified, m_dir / "tree" / "later.sh"));
    EXPECT_FALSE(notices.named(held));
    writer.finish();
    EXPECT_TRUE(notices.wait_for(FileEvent::Modified, held));
}
#endif

TEST_F(PlatformWatch, AMissingPathCannotBeWatched) {
    Notices notices;
    auto watcher = FileWatcher::create(notices.sink());
    ASSERT_TRUE(watcher);
    EXPECT_FALSE((*watcher)->watch(m_dir / "missing", false));
}

}  // namespace
}  // namespace velk::platform
