#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/platform.hpp"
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

    // True once a saved (or created) event names `path`; waits up to ten seconds.
    bool wait_for(FileEvent::Kind kind, const fs::path& path) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const WatchNotice& notice : m_notices) {
                const auto* event = std::get_if<FileEvent>(&notice);
                if (event != nullptr && event->kind == kind &&
                    std::find(event->paths.begin(), event->paths.end(), path) !=
                        event->paths.end()) {
                    return true;
                }
            }
            return false;
        });
    }

    void clear() {
        const std::lock_guard lock(m_mutex);
        m_notices.clear();
    }

private:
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
    EXPECT_TRUE(notices.wait_for(FileEvent::Created, m_dir / "new" / "deeper" / "y.sh"));
    std::ofstream(m_dir / "new" / "deeper" / "y.sh") << "saved again\n";
    EXPECT_TRUE(notices.wait_for(FileEvent::Modified, m_dir / "new" / "deeper" / "y.sh"));
}

TEST_F(PlatformWatch, AMissingPathCannotBeWatched) {
    Notices notices;
    auto watcher = FileWatcher::create(notices.sink());
    ASSERT_TRUE(watcher);
    EXPECT_FALSE((*watcher)->watch(m_dir / "missing", false));
}

}  // namespace
}  // namespace velk::platform
