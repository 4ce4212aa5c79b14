// velk watch: answers marker comments whenever a watched file is saved.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "cli/channel.hpp"
#include "cli/commands/commands.hpp"
#include "cli/commands/watch_task.hpp"
#include "cli/console.hpp"
#include "cli/markers/marker_scan.hpp"
#include "cli/style.hpp"
#include "core/host/host.hpp"
#include "core/http/client.hpp"
#include "core/tasks/growing_task_queue.hpp"
#include "core/text/visible_controls.hpp"
#include "platform/environment.hpp"
#include "platform/file_watcher.hpp"
#include "platform/files.hpp"

namespace velk::cli {

namespace {

using fmt::terminal_color;
using Clock = std::chrono::steady_clock;

// Events of one save arrive in a burst; one task per file in this window is enough. A later
// save within it is held back, not dropped, and answered once the window is over. Its length
// in whole seconds may be set in VELK_WATCH_WINDOW, so that tests need not wait it out; a day
// at most, so that the end of a window always fits the clock.
constexpr std::uint64_t k_debounce_seconds = 5;
constexpr std::chrono::milliseconds k_longest_debounce = std::chrono::hours(24);
// Every saved file gets its task at once: tasks mostly wait for velk-api, so a thread each is
// cheap. The bound only keeps a flood of saves from exhausting the system; idle threads leave.
constexpr std::size_t k_max_task_threads = 256;
constexpr std::chrono::seconds k_task_idle_time{10};

// The file a task is about to put in place: the loop must not take that for a user's save,
// but a save of the same bytes makes another file or another time stamp and is one.
struct OwnRewrite {
    std::string path;
    LandedVersion version;
};

// A task is done with its file: a save held back meanwhile may be answered now.
struct TaskDone {
    std::string path;
};

using LoopItem = std::variant<platform::WatchNotice, OwnRewrite, TaskDone>;

void print_banner(const std::string& path, bool recursive, const Painter& out) {
    print_to(stdout,
             fmt::format("\n{}\n\n  {} {}\n  {} {}\n  {} # VELK: | // VELK: | -- VELK:\n\n"
                         "  Escribe '{}' en cualquier archivo y guarda.\n"
                         "  VELK reemplazara la linea con la respuesta.\n\n  {} Ctrl+C\n\n",
                         out.paint("VELK Watch", look::bold(terminal_color::cyan)),
                         out.paint("Monitoreando:", look::dim()), core::make_controls_visible(path),
                         out.paint("Recursivo:", look::dim()), recursive ? "si" : "no",
                         out.paint("Marcadores:", look::dim()),
                         out.paint("# VELK: tu pregunta", look::fg(terminal_color::green)),
                         out.paint("Detener:", look::dim())));
}

void print_error(const Painter& err, const std::string& text) {
    print_to(stderr, fmt::format("{} {}\n", error_word(err), text));
}

// The loop's own state: each dispatched path's window and task, the saves held back until both
// are over, and what tasks last wrote.
class Dispatcher {
public:
    Dispatcher(Channel<LoopItem>& channel, const EnvLookup& env)
        : m_channel(channel),
          m_env(env),
          m_debounce(std::min(core::timeout_from_setting(core::env_text(env, "VELK_WATCH_WINDOW"),
                                                         k_debounce_seconds),
                              k_longest_debounce)),
          m_pool(0, k_max_task_threads, k_task_idle_time) {}

    void handle(LoopItem item) {
        if (auto* own = std::get_if<OwnRewrite>(&item)) {
            m_written[own->path] = own->version;
            return;
        }
        if (auto* done = std::get_if<TaskDone>(&item)) {
            m_paths[done->path].running = false;
            return;
        }
        auto& notice = std::get<platform::WatchNotice>(item);
        if (auto* error = std::get_if<platform::WatchError>(&notice)) {
            const Painter err = Painter::for_stderr(m_env);
            print_to(stderr, fmt::format("  {} Watch error: {}\n", warn_word(err),
                                         core::make_controls_visible(error->text)));
            return;
        }
        const auto& event = std::get<platform::FileEvent>(notice);
        if (event.kind == platform::FileEvent::Removed) {
            return;
        }
        for (const std::filesystem::path& path : event.paths) {
            consider(path);
        }
    }

    // When the loop must look again without a new item: the end of the first window that holds
    // back a save whose task is done.
    std::optional<Clock::time_point> next_wake() const {
        std::optional<Clock::time_point> first;
        for (const std::string& key : m_held) {
            const PathState& state = m_paths.at(key);
            if (!state.running && (!first || state.window_end < *first)) {
                first = state.window_end;
            }
        }
        return first;
    }

    // Looks at the saves held back whose window and task are over, as they stand now: the
    // latest bytes win.
    void wake() {
        const Clock::time_point now = Clock::now();
        for (auto key = m_held.begin(); key != m_held.end();) {
            const PathState& state = m_paths.at(*key);
            if (state.running || now < state.window_end) {
                ++key;
                continue;
            }
            const std::filesystem::path path = state.path;
            key = m_held.erase(key);
            examine(path, now);
        }
    }

private:
    // The version of a file whose questions went out last, told apart from later ones by
    // what is not velk's error lines.
    struct AskedVersion {
        std::uint64_t hash_without_error_lines = 0;
        std::size_t error_lines = 0;
    };

    struct PathState {
        std::filesystem::path path;
        Clock::time_point window_end;
        bool running = false;
    };

    void consider(const std::filesystem::path& path) {
        if (!is_watchable_path(path)) {
            return;
        }
        const std::string key = path.string();
        const Clock::time_point now = Clock::now();
        if (auto found = m_paths.find(key);
            found != m_paths.end() && (found->second.running || now < found->second.window_end)) {
            m_held.insert(key);
            return;
        }
        examine(path, now);
    }

    void examine(const std::filesystem::path& path, Clock::time_point now) {
        // Only regular files are read: opening a named pipe would block the loop for good.
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) {
            return;
        }
        const std::string key = path.string();
        const auto written = m_written.find(key);
        // velk's own rewrite is no save: a marker that failed waits for the user's next save
        // instead of being asked again and again.
        if (written != m_written.end() && platform::file_stamp(path) == written->second.stamp) {
            return;
        }
        auto scan = scan_marker_file(path);
        if (!scan || scan->markers.empty()) {
            return;
        }
        // Nor is a version that only adds error lines to the one last asked: another watch of
        // the same file wrote them. This watch's own last version saved again is the user's.
        if (const auto asked = m_asked.find(key);
            asked != m_asked.end() &&
            asked->second.hash_without_error_lines == scan->hash_without_error_lines &&
            scan->error_lines > asked->second.error_lines &&
            (written == m_written.end() || written->second.hash != scan->hash)) {
            return;
        }
        m_asked[key] = AskedVersion{scan->hash_without_error_lines, scan->error_lines};
        PathState& state = m_paths[key];
        state.path = path;
        state.window_end = now + m_debounce;
        state.running = true;
        // Shared, not moved into the queue: when the system gives no thread, the loop answers
        // the save itself rather than never.
        auto task = std::make_shared<std::function<void()>>([this, path, key,
                                                             found = std::move(*scan)] {
            // A fault inside one file's answer (memory exhausted) costs that file only.
            try {
                process_marked_file(path, found, m_env, [this, &key](const LandedVersion& version) {
                    m_channel.send(OwnRewrite{key, version});
                });
            } catch (const std::exception& failure) {
                print_marker_error(
                    fmt::format("'{}': {}", core::make_controls_visible(path.string()),
                                failure.what()),
                    Painter::for_stderr(m_env));
            }
            m_channel.send(TaskDone{key});
        });
        if (!m_pool.enqueue([task] { (*task)(); })) {
            (*task)();
        }
    }

    Channel<LoopItem>& m_channel;
    const EnvLookup& m_env;
    const std::chrono::milliseconds m_debounce;
    std::map<std::string, PathState> m_paths;
    std::set<std::string> m_held;
    std::map<std::string, LandedVersion> m_written;
    std::map<std::string, AskedVersion> m_asked;
    core::GrowingTaskQueue m_pool;
};

}  // namespace

void run_watch(const std::string& path, bool recursive) {
    const EnvLookup env = platform::process_environment();
    const Painter err = Painter::for_stderr(env);
    const std::string shown = core::make_controls_visible(path);
    std::error_code error;
    (void)std::filesystem::status(platform::path_from_utf8(path), error);
    if (error) {
        print_error(err, fmt::format("La ruta '{}' no existe.", shown));
        return;
    }
    // The watch is in place before the banner tells the user to save: a save made right after
    // the banner appears is seen. Its failures are still reported after the banner.
    Channel<LoopItem> channel;
    auto watcher = platform::FileWatcher::create(
        [&channel](platform::WatchNotice notice) { channel.send(std::move(notice)); });
    Result<void, std::string> watching;
    if (watcher) {
        watching = (*watcher)->watch(platform::path_from_utf8(path), recursive);
    }
    print_banner(path, recursive, Painter::for_stdout(env));
    if (!watcher) {
        print_error(err,
                    "No se pudo crear watcher: " + core::make_controls_visible(watcher.error()));
        return;
    }
    if (!watching) {
        print_error(err, fmt::format("No se pudo monitorear '{}': {}", shown,
                                     core::make_controls_visible(watching.error())));
        return;
    }
    Dispatcher dispatcher(channel, env);
    for (;;) {
        const std::optional<Clock::time_point> wake = dispatcher.next_wake();
        auto item = wake ? channel.receive_until(*wake) : channel.receive();
        if (item) {
            dispatcher.handle(std::move(*item));
        } else if (channel.finished()) {
            return;
        }
        dispatcher.wake();
    }
}

}  // namespace velk::cli
